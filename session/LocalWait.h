#pragma once

// A run without a window waits for its loads by turning the calling thread's
// event loop, through which their answers come, until the work has ended.

#include <functional>

class QEventLoop;

namespace trevolin {

class LocalWait {
  public:
    // Turns a local event loop until `done` holds; returns at once when it
    // holds already. `done` is looked at again after each Wake.
    void Until(const std::function<bool()>& done);
    // Something `done` looks at may have changed.
    void Wake();

  private:
    QEventLoop* loop_ = nullptr;  // while Until turns it
};

}  // namespace trevolin
