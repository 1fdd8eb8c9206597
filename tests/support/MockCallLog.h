// The calls that a test's mock pins, filters and graph receive, in the
// order they came, each as a short text ("Disconnect A.in").
#pragma once

#include <mutex>
#include <string>
#include <vector>

class MockCallLog {
public:
    void Add(const std::string& entry) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_entries.push_back(entry);
    }
    std::vector<std::string> Entries() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_entries;
    }
    // Only the entries that begin with the prefix, as "Disconnect".
    std::vector<std::string> Starting(const std::string& prefix) const {
        std::vector<std::string> matching;
        for (const std::string& entry : Entries()) {
            if (entry.compare(0, prefix.size(), prefix) == 0) matching.push_back(entry);
        }
        return matching;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_entries.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_entries;
};
