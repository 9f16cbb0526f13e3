// What became of one encode: a code from one table, the file it concerns and
// what the stage that wrote it has to add. Every stage of an encode writes
// the same Status; when an encode goes wrong in several ways at once (a
// write fails after a stop, a plug-in failure that follows from a read
// error), the code listed first in the table is the one kept, so the order
// of precedence lives in that table and nowhere else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vssenc {

// Most serious first. The table of texts (status.cpp) has one row per code
// in this order, which the compiler checks; Ok is the last.
enum class StatusCode : uint8_t {
    Stopped,          // a stop signal ended the encode
    ReaderGone,       // the reader of the output pipe closed it
    CommentHeader,    // the plug-in's stream could not be given its comment header
    InputFailed,      // the input could not be opened, read or changed as asked
    PluginFailed,     // the plug-in refused the settings, the set-up or the pass
    SettingsRefused,  // the settings do not fit the input
    WriteFailed,      // a write of the output failed
    ReadFailed,       // the input ended early or a read failed
    OutputFailed,     // the output could not be made or put into place
    Ok,               // encoded (perhaps with warnings)
};

// The text of a code, as the table gives it ("write failed").
const char* StatusText(StatusCode code);
// Whether a is more serious than b (comes first in the table).
bool MoreSerious(StatusCode a, StatusCode b);

class Status {
public:
    // Records code unless one at least as serious is recorded already (of
    // equal ones the first stays). subject names the file; detail is what
    // the stage adds to the code's text (empty: the text alone).
    void Set(StatusCode code, std::string subject, std::string detail = {});
    // A warning for a file that is encoded all the same.
    void Warn(std::string subject, std::string warning);

    StatusCode code() const { return code_; }
    bool ok() const { return code_ == StatusCode::Ok; }
    // "subject: text: detail", or "subject: detail" for codes whose detail
    // says it all; empty for Ok.
    std::string message() const;
    // "subject: warning: text", one per Warn.
    std::vector<std::string> warnings() const;

private:
    struct Warning {
        std::string subject, text;
    };
    StatusCode code_ = StatusCode::Ok;
    std::string subject_, detail_;
    std::vector<Warning> warnings_;
};

}  // namespace vssenc
