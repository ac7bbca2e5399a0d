// Real HTTP peers for the transport tests and benchmarks (Linux only): nginx
// and tinyproxy from Debian, each started on an ephemeral loopback port with a
// configuration and prefix in a temporary folder, no root needed, and stopped
// when the object goes. A peer that cannot start throws with the reason.
#ifndef QVSL_TEST_HTTP_PEERS_H
#define QVSL_TEST_HTTP_PEERS_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qvsl_test {

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A port that was free a moment ago (the kernel's choice for port 0).
inline uint16_t free_port() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (s >= 0) ::close(s);
        throw std::runtime_error("no free loopback port");
    }
    ::close(s);
    return ntohs(address.sin_port);
}

inline bool accepts(uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

// A child process whose output goes to a file, stopped with SIGTERM.
class child_process {
public:
    child_process() = default;
    child_process(const std::vector<std::string>& argv, const std::filesystem::path& output) {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // A group of its own, so that a stop that has to kill reaches the
        // server's workers too.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const int error = posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error) +
                                     " (./build.sh installs it)");
        }
    }
    ~child_process() { stop(); }
    child_process(child_process&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
    child_process& operator=(child_process&& other) noexcept {
        stop();
        pid_ = other.pid_;
        other.pid_ = -1;
        return *this;
    }

    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        return true;
    }
    // SIGTERM, then SIGKILL to the whole group when the server has not
    // ended within 5 s: a server told to stop while it is still starting
    // can miss the signal, and a test must never hang on it.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= until) {
                ::killpg(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::killpg(pid_, SIGKILL);  // workers the server left behind
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

inline void wait_until_listening(child_process& process, uint16_t port, const std::string& name,
                                 const std::filesystem::path& log) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        if (!process.running()) throw std::runtime_error(name + " exited at start: " + read_file(log));
        if (accepts(port)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error(name + " did not listen on port " + std::to_string(port) + ": " + read_file(log));
}

class temp_folder {
public:
    explicit temp_folder(const char* tag) {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string("qvsdk-") + tag + "-XXXXXX"));
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
        // nginx's workers may run as another user: they read the files.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                                std::filesystem::perms::others_exec);
    }
    ~temp_folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// nginx serving the files of www/ on `port` (keep-alive) and on
// `close_port` (keepalive_timeout 0), and "posted" for POST /post. The access
// log holds "<connection number> <request line>" per request.
class nginx_peer {
public:
    nginx_peer() : folder_("nginx") {
        const auto& d = folder_.path();
        std::filesystem::create_directories(d / "www");
        std::filesystem::permissions(d / "www", std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::group_exec |
                                                    std::filesystem::perms::others_read |
                                                    std::filesystem::perms::others_exec);
        port_ = free_port();
        close_port_ = free_port();
        std::string user;
        if (::geteuid() == 0) {
            // As root nginx would run its workers as nobody.
            const passwd* me = ::getpwuid(::geteuid());
            user = std::string("user ") + (me != nullptr ? me->pw_name : "root") + ";\n";
        }
        const std::string dir = d.string();
        write_file(d / "nginx.conf",
                   user + "worker_processes 1;\n"
                          "error_log " + dir + "/error.log;\n"
                          "pid " + dir + "/nginx.pid;\n"
                          "events { worker_connections 256; }\n"
                          "http {\n"
                          "  log_format conn '$connection $request';\n"
                          "  access_log " + dir + "/access.log conn;\n"
                          "  client_body_temp_path " + dir + "/body;\n"
                          "  proxy_temp_path " + dir + "/proxy;\n"
                          "  fastcgi_temp_path " + dir + "/fastcgi;\n"
                          "  uwsgi_temp_path " + dir + "/uwsgi;\n"
                          "  scgi_temp_path " + dir + "/scgi;\n"
                          "  keepalive_requests 100000;\n"
                          "  client_max_body_size 64m;\n"
                          "  server {\n"
                          "    listen 127.0.0.1:" + std::to_string(port_) + ";\n"
                          "    root " + dir + "/www;\n"
                          "    location = /post { return 200 \"posted\"; }\n"
                          "  }\n"
                          "  server {\n"
                          "    listen 127.0.0.1:" + std::to_string(close_port_) + ";\n"
                          "    keepalive_timeout 0;\n"
                          "    root " + dir + "/www;\n"
                          "    location = /post { return 200 \"posted\"; }\n"
                          "  }\n"
                          "}\n");
        process_ = child_process({"/usr/sbin/nginx", "-p", dir, "-c", dir + "/nginx.conf", "-g", "daemon off;"},
                                 d / "output.log");
        wait_until_listening(process_, port_, "nginx", d / "output.log");
        wait_until_listening(process_, close_port_, "nginx", d / "output.log");
    }

    // `name` may hold folders ("ws/2/discid/ID"): they are made.
    void add_file(const std::string& name, const std::string& content) {
        std::filesystem::create_directories((folder_.path() / "www" / name).parent_path());
        write_file(folder_.path() / "www" / name, content);
        std::filesystem::permissions(folder_.path() / "www" / name,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    }
    uint16_t port() const { return port_; }
    uint16_t close_port() const { return close_port_; }
    std::string url(const std::string& path, bool closing = false) const {
        return "http://127.0.0.1:" + std::to_string(closing ? close_port_ : port_) + path;
    }
    // nginx writes each line when the request ends.
    std::vector<std::string> access_log() const {
        std::vector<std::string> lines;
        std::istringstream in(read_file(folder_.path() / "access.log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    temp_folder folder_;
    uint16_t port_ = 0;
    uint16_t close_port_ = 0;
    child_process process_;
};

// tinyproxy on its own port, asking for Basic credentials.
class tinyproxy_peer {
public:
    tinyproxy_peer(const std::string& user, const std::string& password) : folder_("tinyproxy") {
        const auto& d = folder_.path();
        port_ = free_port();
        write_file(d / "tinyproxy.conf", "Port " + std::to_string(port_) + "\n"
                                         "Listen 127.0.0.1\n"
                                         "Timeout 60\n"
                                         "MaxClients 32\n"
                                         "BasicAuth " + user + " " + password + "\n"
                                         "LogFile \"" + (d / "tinyproxy.log").string() + "\"\n"
                                         "LogLevel Info\n"
                                         "PidFile \"" + (d / "tinyproxy.pid").string() + "\"\n");
        process_ = child_process({"/usr/bin/tinyproxy", "-d", "-c", (d / "tinyproxy.conf").string()},
                                 d / "output.log");
        wait_until_listening(process_, port_, "tinyproxy", d / "output.log");
    }
    uint16_t port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The connections it has accepted so far, as its log counts them.
    size_t connections() const {
        const std::string log = read_file(folder_.path() / "tinyproxy.log");
        size_t n = 0;
        for (size_t at = log.find("Connect (file descriptor"); at != std::string::npos;
             at = log.find("Connect (file descriptor", at + 1))
            ++n;
        return n;
    }

private:
    temp_folder folder_;
    uint16_t port_ = 0;
    child_process process_;
};

}  // namespace qvsl_test

#endif
