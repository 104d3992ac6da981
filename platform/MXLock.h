#pragma once

#include <mutex>

// Scoped lock: holds the mutex from construction to the end of the scope.
// Every mutex of the program is taken through this class.
class TMXLock
{
public:
    explicit TMXLock(std::mutex& mutex) : m_mutex(&mutex) { m_mutex->lock(); }
    ~TMXLock()
    {
        m_mutex->unlock();
        m_mutex = nullptr;
    }

    TMXLock(const TMXLock&) = delete;
    TMXLock& operator=(const TMXLock&) = delete;

private:
    std::mutex* m_mutex;
};
