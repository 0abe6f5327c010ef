/*
 * Starts the tool with fork and exec, waits for it and hands back its exit code and what it
 * printed. Plain output goes to files in the scratch folder, which cannot fill up like a pipe, so
 * the parent may wait first and read afterwards. With a terminal the order is turned round: the
 * parent drains it until the child is gone and only then waits. The capture files have fixed
 * names, so two runs at the same time need scratch folders of their own.
 */
#include "CliRunner.h"

#include "CliRunnerPosix.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as empty text, not as an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int OpenForOutput(const std::string& path) {
    // O_TRUNC drops what an earlier run left in the same scratch folder. O_CLOEXEC closes this
    // descriptor at exec, while the copies that dup2 makes on standard output and error stay open.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    return fd;
}

// The tool under test; RATIOBOOKS_CLI in the environment names another build of it, to see a
// test fail against the program as it was before a mend.
const std::string& Program() {
    static const std::string program = [] {
        const char* other = std::getenv("RATIOBOOKS_CLI");
        return std::string(other != nullptr && *other != '\0' ? other : RATIOBOOKS_CLI_PATH);
    }();
    return program;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void ExecTool(const std::vector<std::string>& args, const std::string& workDir,
                           int outFd, int errFd, int inFd = -1, std::size_t memoryLimit = 0) {
    // Holds pointers into the strings of args and the program path, ended by the null that execv
    // needs. The casts only satisfy its signature; it does not change the strings.
    std::vector<char*> argv;
    const std::string& program = Program();
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A failed setup ends in exit code 127, as shells report a command they cannot start. _exit
    // skips the exit handlers and stream buffers that the child inherited from the test program.
    if (::dup2(outFd, STDOUT_FILENO) < 0 || ::dup2(errFd, STDERR_FILENO) < 0 ||
        ::chdir(workDir.c_str()) != 0)
        ::_exit(127);
    if (inFd >= 0 && ::dup2(inFd, STDIN_FILENO) < 0)
        ::_exit(127);
    // Set last, just before exec, so that the cap applies to the tool. Soft and hard limit are the
    // same, so an unprivileged tool cannot raise it again.
    if (memoryLimit != 0) {
        const rlimit limit{memoryLimit, memoryLimit};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(127);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

int WaitFor(pid_t pid) {
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so EINTR means trying again.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A tool that exits with 2 gives 2, while one killed by a signal has no exit code and gives
    // -1.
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
    // Checked only after the descriptors are closed, so a failed fork does not leak them.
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
        // Only standard error gets the terminal; standard output still goes to the file.
        ExecTool(args, workDir, outFd, slave);
    }
    ::close(outFd);
    ::close(slave);
    if (pid < 0)
        throw std::runtime_error("fork failed");
    CliResult result;
    // Read until the child's side is gone (EIO), so that it never blocks on a full terminal.
    char buffer[4096];
    // The loop ends only because the parent has closed its own slave descriptor above; while that
    // stayed open, the read would go on waiting after the tool had exited.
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

CliResult RunCliWith(const std::vector<std::string>& args, const std::string& workDir,
                     const std::string& scratchDir, const CliInput& input) {
    const std::string outPath = scratchDir + "/stdout.txt";
    const std::string errPath = scratchDir + "/stderr.txt";
    const int outFd = OpenForOutput(outPath);
    const int errFd = OpenForOutput(errPath);
    int inFd = -1;
    pid_t writer = -1;
    // A named file wins over stdinBytes. With neither set the pipe is still made, and the tool
    // finds an empty input instead of the test program's own.
    if (!input.stdinFile.empty()) {
        inFd = ::open(input.stdinFile.c_str(), O_RDONLY | O_CLOEXEC);
        if (inFd < 0)
            throw std::runtime_error("cannot open " + input.stdinFile);
    } else {
        // A pipe, fed by a child of its own so that any amount fits.
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        writer = ::fork();
        if (writer == 0) {
            ::close(pipeFds[0]);
            const char* p = input.stdinBytes.data();
            std::size_t left = input.stdinBytes.size();
            while (left > 0) {
                // A pipe may take less than was offered, so the pointer and the count move on by
                // what was really written.
                const ssize_t n = ::write(pipeFds[1], p, left);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    ::_exit(1);
                p += n;
                left -= static_cast<std::size_t>(n);
            }
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        // The parent's write end had to be closed before the next fork: a copy left open in the
        // parent or the tool would keep the tool from ever seeing the end of its input.
        inFd = pipeFds[0];
    }
    const pid_t pid = ::fork();
    if (pid == 0)
        ExecTool(args, workDir, outFd, errFd, inFd, input.memoryLimit);
    ::close(outFd);
    ::close(errFd);
    ::close(inFd);
    if (pid < 0)
        throw std::runtime_error("fork failed");
    CliResult result;
    result.exitCode = WaitFor(pid);
    // The writer stays at -1 when a file is the input, and then there is nothing to stop.
    if (writer > 0) {
        ::kill(writer, SIGKILL); // the tool may stop reading early
        // Collects the killed writer, so that no zombie process is left; its result does not
        // matter.
        WaitFor(writer);
    }
    result.out = ReadAll(outPath);
    result.err = ReadAll(errPath);
    return result;
}
