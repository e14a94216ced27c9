#pragma once
// A shuffled order of a growing set of items: every item comes once before any comes again,
// items added during a round join that round, and a new round never starts with the item that
// ended the one before (when there are two or more).
#include <QRandomGenerator>

#include <optional>
#include <vector>

namespace pelorix {

class ShuffleBag {
  public:
    explicit ShuffleBag(quint32 seed) : random_(seed) {}

    // A new item, still to come in this round.
    void add(int item);
    // The next item; nothing while the bag is empty.
    std::optional<int> next();
    // Takes the item that next() gave last out for good (a file that cannot be read).
    void dropLast();

    int size() const { return static_cast<int>(waiting_.size() + shown_.size()); }
    bool empty() const { return waiting_.empty() && shown_.empty(); }

  private:
    std::vector<int> waiting_; // not yet given in this round
    std::vector<int> shown_;   // given in this round, in order
    std::optional<int> last_;  // the item given last, across rounds
    QRandomGenerator random_;
};

} // namespace pelorix
