#pragma once
// Every unit test runs with a trap watcher: an error that a trap swallows fails the test
// function in which it happens, unless the test expects it.
namespace pelorix::test {

// While one lives, swallowed errors are expected: they are counted, not failed.
class ExpectTraps {
  public:
    ExpectTraps();
    ~ExpectTraps();
    ExpectTraps(const ExpectTraps&) = delete;
    ExpectTraps& operator=(const ExpectTraps&) = delete;

    // Swallowed errors seen since this one began.
    int count() const;

  private:
    int start_;
};

// Enables the trap log and installs the watcher; done for every test as it starts.
void InstallTrapWatch();

} // namespace pelorix::test
