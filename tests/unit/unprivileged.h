// Runs a step of a test as a user whom file permissions bind. Root may write any file, so a test that runs
// as root hands its files to "nobody" and runs the step in a child process as that user.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace valdrune {

class Unprivileged {
 public:
  // This user when it is not root (and on Windows, where permissions bind everyone); "nobody" for root;
  // nothing when root has no such user.
  static std::optional<Unprivileged> find() {
#ifndef _WIN32
    if (::geteuid() == 0) {
      const passwd* user = ::getpwnam("nobody");
      if (user == nullptr) return std::nullopt;
      return Unprivileged(user->pw_uid, user->pw_gid);
    }
#endif
    return Unprivileged();
  }

  // Makes the user the owner of a file, folder or link.
  void give(const std::filesystem::path& path) const {
#ifndef _WIN32
    if (switch_user_ && ::lchown(path.c_str(), uid_, gid_) != 0)
      throw std::filesystem::filesystem_error("lchown", path,
                                              std::error_code(errno, std::generic_category()));
#else
    (void)path;
#endif
  }

  // The step's result, the step run as the user.
  std::string run(const std::function<std::string()>& step) const {
#ifndef _WIN32
    if (switch_user_) return in_child_process([&] { return become() ? step() : "cannot become the user"; });
#endif
    return step();
  }

#ifndef _WIN32
  // Turns the calling process into the user for good: only in a child process.
  bool become() const {
    return !switch_user_ || (::setgroups(0, nullptr) == 0 && ::setgid(gid_) == 0 && ::setuid(uid_) == 0);
  }

  // The text the step gives, run in a child process of its own: what it changes in its process (limits, the
  // user, mounts in a namespace of its own) ends with it.
  static std::string in_child_process(const std::function<std::string()>& step) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "pipe failed";
    pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
      ::close(pipe_ends[0]);
      std::string result = step();
      for (std::size_t done = 0; done < result.size();) {
        ssize_t n = ::write(pipe_ends[1], result.data() + done, result.size() - done);
        if (n <= 0) ::_exit(4);
        done += static_cast<std::size_t>(n);
      }
      ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string result;
    char block[4096];
    for (ssize_t n; (n = ::read(pipe_ends[0], block, sizeof block)) > 0;)
      result.append(block, static_cast<std::size_t>(n));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return "the step's process failed: " + std::to_string(status);
    return result;
  }
#endif

 private:
  Unprivileged() = default;
#ifndef _WIN32
  Unprivileged(uid_t uid, gid_t gid) : switch_user_(true), uid_(uid), gid_(gid) {}

  bool switch_user_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
#endif
};

}  // namespace valdrune
