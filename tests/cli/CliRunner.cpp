#include "CliRunner.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int OpenForOutput(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    return fd;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void ExecTool(const std::vector<std::string>& args, const std::string& workDir,
                           int outFd, int errFd) {
    std::vector<char*> argv;
    static const std::string program = RATIOBOOKS_CLI_PATH;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (::dup2(outFd, STDOUT_FILENO) < 0 || ::dup2(errFd, STDERR_FILENO) < 0 ||
        ::chdir(workDir.c_str()) != 0)
        ::_exit(127);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

CliResult RunCli(const std::vector<std::string>& args, const std::string& workDir,
                 const std::string& scratchDir) {
    const std::string outPath = scratchDir + "/stdout.txt";
    const std::string errPath = scratchDir + "/stderr.txt";
    const int outFd = OpenForOutput(outPath);
    const int errFd = OpenForOutput(errPath);
    const pid_t pid = ::fork();
    if (pid == 0)
        ExecTool(args, workDir, outFd, errFd);
    ::close(outFd);
    ::close(errFd);
    if (pid < 0)
        throw std::runtime_error("fork failed");
    CliResult result;
    result.exitCode = WaitFor(pid);
    result.out = ReadAll(outPath);
    result.err = ReadAll(errPath);
    return result;
}

CliResult RunCliOnTerminal(const std::vector<std::string>& args, const std::string& workDir,
                           const std::string& scratchDir) {
    const std::string outPath = scratchDir + "/stdout.txt";
    const int outFd = OpenForOutput(outPath);
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(master);
        ExecTool(args, workDir, outFd, slave);
    }
    ::close(outFd);
    ::close(slave);
    if (pid < 0)
        throw std::runtime_error("fork failed");
    CliResult result;
    // Read until the child's side is gone (EIO), so that it never blocks on a full terminal.
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0)
            result.err.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    ::close(master);
    result.exitCode = WaitFor(pid);
    result.out = ReadAll(outPath);
    return result;
}
