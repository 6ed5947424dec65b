// Temporary files made exclusively, written through a buffer and renamed into place together.
#include "plot/writers/file_out.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "message_quote.h"

#if defined(_WIN32)
#include <process.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vorn_plot {
namespace {

std::string SystemReason(int code) {
    return std::generic_category().message(code);
}

int ProcessId() {
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

// Creates `path` for writing, failing when anything (a link too) is there already.
std::FILE* CreateExclusively(std::string const& path) {
#if defined(_WIN32)
    return std::fopen(path.c_str(), "wbx");
#else
    // O_EXCL makes the existence check and the creation one step, so two processes cannot both get
    // the same name. The umask narrows 0666.
    int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    // A failed fdopen leaves the descriptor open and still owned here.
    if (file == nullptr) ::close(fd);
    return file;
#endif
}

// A temporary beside the output under a name of this process and a counter; a name taken
// already is passed over.
std::FILE* MakeTemporary(std::string const& folder, std::string const& name, std::string& path,
                         int& error) {
    // Shared by all threads, and atomic so that no two calls draw the same number. A file left by
    // an earlier process with the same id only costs an attempt.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = (std::filesystem::path(folder) / ("." + name + "." + std::to_string(ProcessId()) +
                                                 "-" + std::to_string(counter++) + ".part"))
                   .string();
        errno = 0;
        std::FILE* file = CreateExclusively(path);
        if (file != nullptr) return file;
        error = errno != 0 ? errno : EIO;
        // Only a taken name is worth another attempt; a missing folder or a refused permission
        // would fail for the next name as well.
        if (error != EEXIST) return nullptr;
    }
    return nullptr;
}

}  // namespace

// A failure to create the file is not reported here: m_error keeps it until Close. Success clears
// it, since a taken name passed over on the way leaves EEXIST behind.
FileOut::FileOut(std::string const& folder, std::string const& name)
    : m_final((std::filesystem::path(folder) / name).string()) {
    m_file = MakeTemporary(folder, name, m_temporary, m_error);
    if (m_file != nullptr) m_error = 0;
}

// Closes the stream without flushing m_buffer, so text still held there reaches the file only
// through Close or Flush.
FileOut::~FileOut() {
    if (m_file != nullptr) std::fclose(m_file);
}

namespace {

// The text of a double into `text`, which holds 32 characters; returns its end.
char* DoubleText(char* text, double value) {
    if (std::isnan(value)) return std::copy_n("nan", 3, text);
    if (std::isinf(value))
        return value > 0 ? std::copy_n("inf", 3, text) : std::copy_n("-inf", 4, text);
    // The shortest text that reads back as the same double, whatever the locale. The longest, such
    // as -2.2250738585072014e-308, takes 24 characters, so 32 suffice without a terminating null.
    return std::to_chars(text, text + 32, value).ptr;
}

}  // namespace

void AppendDouble(std::string& text, double value) {
    char digits[32];
    text.append(digits, static_cast<std::size_t>(DoubleText(digits, value) - digits));
}

FileOut& FileOut::operator<<(double value) {
    char text[32];
    Append(text, static_cast<std::size_t>(DoubleText(text, value) - text));
    return *this;
}

void FileOut::Flush() {
    WriteDirect(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
}

// The first error sticks: later writes are skipped and their data dropped, so callers can go on
// writing and learn of it from Close.
void FileOut::WriteDirect(char const* data, std::size_t size) {
    errno = 0;
    if (size != 0 && m_error == 0 && m_file != nullptr &&
        std::fwrite(data, 1, size, m_file) != size)
        m_error = errno != 0 ? errno : EIO;
}

bool FileOut::Close(std::string& error) {
    if (m_file != nullptr) {
        Flush();
        std::string().swap(m_buffer);  // the set keeps its files until the last is written
        errno = 0;
        // fclose writes out what the C library still buffers, so a full disk may show only here.
        // The stream is gone even when this fails, hence the null below.
        bool const closed = std::fclose(m_file) == 0;
        if (!closed && m_error == 0) m_error = errno != 0 ? errno : EIO;
        m_file = nullptr;
    } else if (m_error == 0) {
        m_error = EIO;
    }
    if (m_error == 0) return true;
    error = "cannot write " + vorn_cli::NameForMessage(m_final) + ": " + SystemReason(m_error);
    return false;
}

OutFiles::~OutFiles() {
    for (std::unique_ptr<FileOut> const& file : m_files) {
        if (file == nullptr || file->temporary_path().empty()) continue;
        std::error_code ignored;
        std::filesystem::remove(file->temporary_path(), ignored);
    }
}

// Each FileOut has its own heap allocation, so the reference stays valid while further files are
// begun, until Commit releases it.
FileOut& OutFiles::Begin(std::string const& name) {
    m_files.push_back(std::make_unique<FileOut>(m_folder, name));
    return *m_files.back();
}

// Neither flushes nor closes, so each file needs a successful Close first. Renames run in the
// order of Begin; if the second of three fails, the first keeps its final name and the destructor
// removes the other temporaries.
bool OutFiles::Commit(std::string& error) {
    for (std::unique_ptr<FileOut>& file : m_files) {
        std::error_code status;
        // A rename replaces whatever has the final name, a link itself rather than its target.
        std::filesystem::rename(file->temporary_path(), file->final_path(), status);
        if (status) {
            error = "cannot write " + vorn_cli::NameForMessage(file->final_path()) + ": " +
                    status.message();
            return false;
        }
        // The null entry tells the destructor that this temporary has been moved and needs no
        // removal.
        file.reset();
    }
    m_files.clear();
    return true;
}

bool PrepareOutFolder(std::string const& folder, std::string& error) {
    std::filesystem::path const path(folder);
    std::error_code status;
    // Returns false for a folder that already exists, so the error code is tested instead of the
    // result.
    std::filesystem::create_directories(path, status);
    if (status) {
        error = "cannot make the out folder " + vorn_cli::QuoteForMessage(folder) + ": " +
                status.message();
        return false;
    }
    if (!std::filesystem::is_directory(path, status)) {
        error = "the out folder " + vorn_cli::QuoteForMessage(folder) + " is not a folder";
        return false;
    }
    // Making a real file shows whether the folder can be written, before any output is begun.
    std::string probe;
    int reason = 0;
    std::FILE* file = MakeTemporary(folder, "vorn-cae-write-test", probe, reason);
    if (file == nullptr) {
        error = "cannot write in the out folder " + vorn_cli::QuoteForMessage(folder) + ": " +
                SystemReason(reason != 0 ? reason : EACCES);
        return false;
    }
    std::fclose(file);
    std::filesystem::remove(probe, status);
    return true;
}

}  // namespace vorn_plot
