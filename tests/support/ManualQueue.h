#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace tolvi::test {

// A stand-in for the main thread's queue: work posted from any thread is collected here and run
// when the test (or benchmark) says so, on its own thread.
class ManualQueue {
public:
    void post(std::function<void()> task)
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    std::size_t size()
    {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }
    void runAll()
    {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks)
            task();
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
};

} // namespace tolvi::test
