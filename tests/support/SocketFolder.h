#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vantorel::fixtures {

// A private folder (0700) of this user directly in /tmp, for sockets: their
// paths must stay short wherever the checkout and its temporary folder lie
// (the test command points TMPDIR into the build tree). It goes with the
// object, a failed test's too.
class SocketFolder {
public:
    SocketFolder() {
        std::string pattern = "/tmp/vantorel-s-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a socket folder in /tmp");
        path_ = pattern;
    }
    ~SocketFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    SocketFolder(const SocketFolder&) = delete;
    SocketFolder& operator=(const SocketFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace vantorel::fixtures
