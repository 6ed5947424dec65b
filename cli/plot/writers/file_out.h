// Writing the plot's files safely: each output goes to a temporary file of its own in the out
// folder, made exclusively (so a link planted there is never followed), and all of them are
// renamed into place only once every one is written; a failed or killed run leaves the previous
// run's files as they were.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorn_plot {

/// Appends the shortest text that reads back to `value` (std::to_chars), "nan", "inf" or "-inf".
void AppendDouble(std::string& text, double value);

/// Buffered binary output to one temporary file, with number formatting that does not depend on
/// the locale. Errors are kept and told once, by `Close`.
class FileOut {
public:
    /// Makes a new temporary file in `folder` for the output `name` (a plain file name). The file
    /// is created exclusively, under a name no other file has, so nothing already there (a link
    /// included) is opened or changed.
    FileOut(std::string const& folder, std::string const& name);
    ~FileOut();
    FileOut(FileOut const&) = delete;
    FileOut& operator=(FileOut const&) = delete;

    FileOut& operator<<(std::string_view text) {
        Append(text.data(), text.size());
        return *this;
    }
    FileOut& operator<<(char const* text) { return *this << std::string_view(text); }
    FileOut& operator<<(std::string const& text) { return *this << std::string_view(text); }
    FileOut& operator<<(char c) {
        Append(&c, 1);
        return *this;
    }
    /// The shortest text that reads back to the same double; "nan", "inf" and "-inf" beyond.
    FileOut& operator<<(double value);
    template <typename Integer>
    FileOut& Int(Integer value) {
        char text[24];
        auto const result = std::to_chars(text, text + sizeof text, value);
        Append(text, static_cast<std::size_t>(result.ptr - text));
        return *this;
    }
    void Bytes(void const* data, std::size_t size) { Append(static_cast<char const*>(data), size); }

    /// Flushes and closes the temporary file; false with "cannot write PATH: reason" (the final
    /// path, quoted as messages quote it, and the system's reason) when it could not be made or
    /// anything could not be written.
    bool Close(std::string& error);

    std::string const& final_path() const { return m_final; }
    std::string const& temporary_path() const { return m_temporary; }

private:
    // A piece larger than the buffer goes to the file as it is: copied into the buffer it would
    // stay there, at its size, until the file is closed.
    void Append(char const* data, std::size_t size) {
        if (m_buffer.size() + size > kFlushAt) {
            Flush();
            if (size > kFlushAt) return WriteDirect(data, size);
        }
        m_buffer.append(data, size);
    }
    void Flush();
    void WriteDirect(char const* data, std::size_t size);

    static constexpr std::size_t kFlushAt = 1 << 20;
    std::string m_final;
    std::string m_temporary;
    std::FILE* m_file = nullptr;
    std::string m_buffer;
    int m_error = 0;
};

/// The outputs of one run in `folder`: each begun as a temporary file, all renamed into place by
/// `Commit`. Whatever is not committed (a failure, an exception) is removed when the set goes.
class OutFiles {
public:
    explicit OutFiles(std::string folder) : m_folder(std::move(folder)) {}
    ~OutFiles();
    OutFiles(OutFiles const&) = delete;
    OutFiles& operator=(OutFiles const&) = delete;

    /// A new temporary file for the output `name`, kept until `Commit` or the set's end.
    FileOut& Begin(std::string const& name);

    /// Renames every output, closed without error, over its final name (replacing a file or a
    /// link there, never writing through it). False with "cannot write PATH: reason" at the
    /// first that cannot be renamed; the temporaries not yet renamed are removed.
    bool Commit(std::string& error);

private:
    std::string m_folder;
    std::vector<std::unique_ptr<FileOut>> m_files;
};

/// Whether this machine stores numbers little-endian, as the binary formats written with `Bytes`
/// do; their writers refuse a machine that does not.
inline bool LittleEndianMachine() {
    std::uint16_t const one = 1;
    unsigned char first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

/// Makes `folder` when it is missing and proves that a file can be made in it, with a temporary
/// file made exclusively and removed again (nothing there is opened or truncated). False with
/// the reason ("cannot make the out folder PATH: reason", "... is not a folder", "cannot write in
/// the out folder PATH: reason") otherwise.
bool PrepareOutFolder(std::string const& folder, std::string& error);

}  // namespace vorn_plot
