#pragma once

#include <utility>

// A descriptor of the file system that closes itself.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // The descriptor, no longer closed by this.
    int release() { return std::exchange(fd_, -1); }
    void reset();

private:
    int fd_ = -1;
};
