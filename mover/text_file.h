// Text-file input for the characteristics-file reader: lines, single
// characters and whitespace-separated number tokens.
//
// The file ends at its physical end or at the first character 26. A line ends
// at CR, CR LF or a bare LF; an LF that follows a CR consumed by any read
// belongs to that line end.
//
// Only a regular file of at most MaxTextFileSize bytes is read (ReadInputFile,
// which routes are read with too): a named pipe, a device (a link to
// /dev/zero among them), a socket or a folder is refused before it is
// opened, so a read never waits on a pipe nor grows without end.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

/// A malformed number inside a table, or a failed read: ends a read as a
/// failure of the call, carrying the file name and the (1-based) line.
class InputError : public std::runtime_error {
public:
    InputError(const std::string& fileName, std::int32_t line, const std::string& what);
    const std::string& FileName() const { return fileName_; }
    std::int32_t Line() const { return line_; }

private:
    std::string fileName_;
    std::int32_t line_;
};

/// Largest file Open reads, bytes (256 MB): far above any characteristics
/// file, and a load needs about twice the file's size in memory.
inline constexpr std::int64_t MaxTextFileSize = std::int64_t{256} * 1024 * 1024;

/// The one input opener: reads the regular file at path whole into data,
/// at most MaxTextFileSize bytes. A named pipe, a device, a socket or a
/// folder is refused before it is opened and again on the opened file (the
/// name may have been replaced meanwhile), and opening never waits. False
/// with the reason in words that follow "cannot open NAME: " ("No such file
/// or directory", "it is a named pipe, not a file", "it is 300 MB, more than
/// the 256 MB a KIND may have").
bool ReadInputFile(const std::string& path, const char* kind, std::string& data, std::string& failure);

class TextFile {
public:
    /// The character that ends a file before its physical end.
    static constexpr char EndOfFileMark = 26;

    TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    /// Loads the whole file; false when it cannot be opened or read, is not a
    /// regular file or is larger than MaxTextFileSize (see OpenFailure).
    bool Open(const std::string& path);
    /// Why the last Open failed, in words that follow "cannot open NAME: "
    /// ("No such file or directory", "it is a named pipe, not a file");
    /// empty after a successful Open.
    const std::string& OpenFailure() const { return openFailure_; }
    /// Uses text as the file's contents (for tests and in-memory input).
    void OpenText(std::string text, const std::string& name = "<text>");
    void Close();
    bool IsOpen() const { return open_; }

    /// At the physical end, or a character 26 next.
    bool AtEnd() const {
        std::size_t p = pos_;
        if (afterCR_ && p < data_.size() && data_[p] == '\n') ++p;  // rest of a CR LF line end
        return p >= data_.size() || data_[p] == EndOfFileMark;
    }
    /// The rest of the current line, without its line end, which is consumed.
    std::string ReadLine();
    /// The same as a view into the file's contents, valid until the file
    /// is closed or opened again.
    std::string_view ReadLineView();
    /// Skips the rest of the current line and its line end.
    void SkipLine();
    /// One word: separators are tab, LF, CR and blank; one separator after
    /// the word is consumed; empty at the end of the file. wordLine, when
    /// given, receives the line of the word's first character. A view into
    /// the file's contents, as ReadLineView.
    std::string_view ReadWordView(std::int32_t* wordLine = nullptr);
    /// One character; 26 at the end of the file.
    char ReadChar();
    /// Whole-number token after blanks, tabs and line ends; 0 at the end of
    /// the file; throws InputError when malformed.
    std::int32_t ReadWholeToken();
    /// Real token, as ReadWholeToken.
    double ReadRealToken();

    const std::string& Name() const { return name_; }
    /// The bytes not read yet (after a pending line feed), up to the
    /// physical end: a character 26 that ended the file comes first.
    std::string_view Unread() const;
    /// 1-based number of the line the next character belongs to.
    std::int32_t CurrentLine() const { return line_; }

private:
    std::string_view NextToken();
    std::size_t LineEnd(std::size_t start);
    void SkipPendingLineFeed();
    /// Consumes one character, counting a line at a CR, and at an LF that
    /// does not end a CR LF.
    void Advance() {
        const char c = data_[pos_++];
        if (c == '\r') {
            ++line_;
            afterCR_ = true;
            return;
        }
        if (c == '\n' && !afterCR_) ++line_;
        afterCR_ = false;
    }

    std::string data_;
    std::string name_;
    std::string openFailure_;
    std::size_t pos_ = 0;
    std::size_t endMark_ = 0;  // offset of the first character 26, or the size
    std::size_t nextCR_ = 0;   // offset of the next CR from the last line's start, or the size
    bool crSearched_ = false;
    std::int32_t line_ = 1;
    bool afterCR_ = false;  // the last character consumed was a CR
    bool open_ = false;
};
