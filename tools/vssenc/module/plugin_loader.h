// The plug-in module loaded at run time: its information record, its format
// table, and owning handles for the settings records and encoder objects that
// the table's callbacks hand out. Everything reaches the module through its
// exports; nothing of the plug-in's code is linked in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/vss_encoder.h"
#include "plugin/plugin.h"
#include "settings/vorbis_enc_param.h"

namespace vssenc {

// The module beside the running executable.
std::string DefaultPluginPath();

// The most threads the module's ZuZuveziSetEncodeThreads export takes for
// one encode (it takes 1 to this).
constexpr int MaxEncodeThreads = 64;

struct OutputFormat {
    uint32_t fourcc;
    std::string name;       // display name from the table
    std::string extension;  // without a dot
    // Plain Ogg Vorbis is written front to back, so it may go to a pipe, and
    // its comment header may be rewritten after the audio (ReplayGain); the
    // RIFF/WAVE stream seeks back to finish its header.
    bool streams = false;
};

// A settings record owned by the host, returned through FreeEncoderParam.
class ParamRecord {
public:
    ParamRecord() = default;
    ParamRecord(VorbisEncParam* record, uint32_t (*free)(VorbisEncParam*))
        : record_(record, ReturnRecord{free})
    {
    }

    VorbisEncParam* get() const { return record_.get(); }
    VorbisEncParam* operator->() const { return record_.get(); }
    VorbisEncParam& operator*() const { return *record_; }
    explicit operator bool() const { return record_ != nullptr; }

private:
    // No default member initializer: with one, the deleter is not default
    // constructible inside its class, and ParamRecord() would be deleted.
    struct ReturnRecord {
        uint32_t (*free)(VorbisEncParam*);
        void operator()(VorbisEncParam* record) const
        {
            if (free != nullptr)
                free(record);
        }
    };
    std::unique_ptr<VorbisEncParam, ReturnRecord> record_;
};

// One reference to an encoder object; Release on destruction.
class EncoderObject {
public:
    EncoderObject() = default;
    explicit EncoderObject(Class_VCOM* object) : object_(object) {}

    Class_VCOM* object() const { return object_.get(); }
    // The encoder part (its ProcessData); null when the object has none.
    Class_VSSEncoder* encoder() const;

private:
    struct ReleaseReference {
        void operator()(Class_VCOM* object) const { object->Release(); }
    };
    std::unique_ptr<Class_VCOM, ReleaseReference> object_;
};

class Plugin {
public:
    // Loads the module and reads its information and format table; null with
    // *error set when any of that fails.
    static std::unique_ptr<Plugin> Load(const std::string& path, std::string* error);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    const std::string& path() const { return path_; }
    const PluginInfo& info() const { return info_; }
    // The module's release ("1.0.0"), or null for a module that reports none.
    const char* ModuleVersion() const;
    const std::vector<OutputFormat>& formats() const { return formats_; }
    // The row whose extension matches (without regard to case); null if none.
    const OutputFormat* FindByExtension(const std::string& extension) const;
    // The formats' extensions in the table's order, between each two separator: "ogg, wav".
    std::string Extensions(const std::string& separator) const;

    // LoadEncoderParam / CopyEncoderParam; *result receives the callback's result.
    ParamRecord LoadParam(uint32_t fourcc, int32_t* result) const;
    ParamRecord CopyParam(uint32_t fourcc, const VorbisEncParam& source, int32_t* result) const;
    // CreateEncoder; *result receives the callback's result.
    EncoderObject CreateEncoder(uint32_t fourcc, uint32_t* result) const;

    // Puts `threads` (1..MaxEncodeThreads) in force for every encode of the
    // module that starts afterwards, and returns the count then in force. A
    // module without the ZuZuveziSetEncodeThreads export encodes on the
    // calling thread alone: 1, whatever was asked.
    int SetEncodeThreads(int threads);

private:
    Plugin() = default;

    void* handle_ = nullptr;
    std::string path_;
    PluginInfo info_{};
    EncoderTable table_{};
    std::vector<OutputFormat> formats_;
    int32_t (*setEncodeThreads_)(int32_t) = nullptr;  // null: an older module
};

}  // namespace vssenc
