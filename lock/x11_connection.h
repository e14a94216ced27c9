#pragma once
// Small pieces both X11 connections of the guard use.
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace pelorix::lock {

// An xcb reply, freed when it goes.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> Take(T* reply) {
    return Reply<T>(reply, &std::free);
}

// A new connection to $DISPLAY that the child cannot inherit; null when there is none.
// `screen` gets the number of the screen $DISPLAY names.
xcb_connection_t* ConnectDisplay(int* screen = nullptr);

// Waits until the server has handled every request sent so far.
void Sync(xcb_connection_t* c);

} // namespace pelorix::lock
