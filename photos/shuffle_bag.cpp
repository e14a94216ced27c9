#include "photos/shuffle_bag.h"

#include <utility>

namespace pelorix {

void ShuffleBag::add(int item) {
    waiting_.push_back(item);
}

std::optional<int> ShuffleBag::next() {
    bool newRound = false;
    if (waiting_.empty()) {
        if (shown_.empty())
            return std::nullopt;
        waiting_.swap(shown_);
        newRound = true;
    }
    // Drawing uniformly from what is left of the round gives a shuffled order, and lets items
    // that arrive mid-round take any place in the rest of it.
    auto count = static_cast<quint32>(waiting_.size());
    std::size_t pick = random_.bounded(count);
    if (newRound && last_ && count > 1 && waiting_[pick] == *last_) {
        // Any other item, equally likely.
        pick = (pick + 1 + random_.bounded(count - 1)) % count;
    }
    const int item = waiting_[pick];
    waiting_[pick] = waiting_.back();
    waiting_.pop_back();
    shown_.push_back(item);
    last_ = item;
    return item;
}

void ShuffleBag::dropLast() {
    if (!last_ || shown_.empty() || shown_.back() != *last_)
        return;
    shown_.pop_back();
    last_ = shown_.empty() ? std::nullopt : std::optional<int>(shown_.back());
}

} // namespace pelorix
