/*
 * Loads the module with dlopen and wraps its C function table in objects that own what they hold.
 * Load checks the table's functions before it returns a Plugin, which is why the later methods
 * call them without a test. The module stays loaded until the Plugin is destroyed, so records and
 * encoder objects obtained from it must be gone by then.
 */
#include "tools/vssenc/module/plugin_loader.h"

#include <climits>
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>
#include <utility>

#include "host/vss_types.h"
#include "tools/vssenc/common/messages.h"

namespace vssenc {

std::string DefaultPluginPath()
{
    char self[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    // /opt/bin/vssenc gives /opt/bin/ZuZuvezi.vss; if the link cannot be read, the current folder
    // is used.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = ".";
    if (n > 0) {
        std::string exe(self, static_cast<size_t>(n));
        size_t slash = exe.rfind('/');
        if (slash != std::string::npos)
            dir = exe.substr(0, slash);
    }
    return dir + "/ZuZuvezi.vss";
}

// Null when there is no object, as after a failed CreateEncoder, or when it is of another class.
Class_VSSEncoder* EncoderObject::encoder() const
{
    // The class's type information lives in QXAFLib, shared with the module.
    return dynamic_cast<Class_VSSEncoder*>(object_.get());
}

// Null when the module lacks the export. The text belongs to the module, so use it while this
// Plugin lives.
const char* Plugin::ModuleVersion() const
{
    using VersionFunction = const char* (*)();
    auto version = reinterpret_cast<VersionFunction>(::dlsym(handle_, "ZuZuveziModuleVersion"));
    return version != nullptr ? version() : nullptr;
}

std::unique_ptr<Plugin> Plugin::Load(const std::string& path, std::string* error)
{
    std::unique_ptr<Plugin> plugin(new Plugin);
    plugin->path_ = path;
    // The handle is stored in the Plugin at once, so each early return below unloads the module
    // through the destructor. RTLD_NOW makes unresolved functions fail here rather than in the
    // middle of an encode. A path without a slash is looked up on the library search path, not in
    // the current folder.
    plugin->handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (plugin->handle_ == nullptr) {
        const char* why = ::dlerror();
        *error = path + ": cannot load the plug-in: " + (why != nullptr ? why : "unknown error");
        return nullptr;
    }
    using GetInfoFunction = uint32_t (*)(PluginInfo*);
    auto getInfo = reinterpret_cast<GetInfoFunction>(::dlsym(plugin->handle_, "VSSGetPluginInfo"));
    if (getInfo == nullptr) {
        *error = path + ": not a plug-in: no VSSGetPluginInfo export";
        return nullptr;
    }
    uint32_t result = getInfo(&plugin->info_);
    if (result != VSS_OK || plugin->info_.GetEncoderTable == nullptr) {
        *error = path + ": VSSGetPluginInfo failed (" + HexCode(result) + ")";
        return nullptr;
    }
    result = plugin->info_.GetEncoderTable(&plugin->table_);
    const EncoderTable& table = plugin->table_;
    // Names and Extensions are left out of this test because the loop below copes without them,
    // leaving the format's text empty.
    if (result != VSS_OK || table.FourCCs == nullptr || table.CreateEncoder == nullptr ||
        table.LoadEncoderParam == nullptr || table.CopyEncoderParam == nullptr ||
        table.FreeEncoderParam == nullptr) {
        *error = path + ": the plug-in's format table is incomplete";
        return nullptr;
    }
    for (uint32_t i = 0; i < table.Count; ++i) {
        OutputFormat format;
        format.fourcc = table.FourCCs[i];
        if (table.Names != nullptr && table.Names[i] != nullptr)
            format.name = table.Names[i];
        if (table.Extensions != nullptr && table.Extensions[i] != nullptr)
            format.extension = table.Extensions[i];
        format.streams = format.fourcc == FourCC_AOTV;
        // FindByExtension hands out pointers into this list, so it must not grow or be reordered
        // once Load has returned.
        plugin->formats_.push_back(std::move(format));
    }
    // Optional: a module from before threaded encodes lacks it.
    plugin->setEncodeThreads_ =
        reinterpret_cast<int32_t (*)(int32_t)>(::dlsym(plugin->handle_, "ZuZuveziSetEncodeThreads"));
    return plugin;
}

Plugin::~Plugin()
{
    if (handle_ != nullptr)
        ::dlclose(handle_);
}

const OutputFormat* Plugin::FindByExtension(const std::string& extension) const
{
    // Case does not matter, so "OGG" finds "ogg", and the first match wins. Formats with no
    // extension are skipped; otherwise an output name without one would match them.
    for (const OutputFormat& format : formats_)
        if (!format.extension.empty() && ::strcasecmp(format.extension.c_str(), extension.c_str()) == 0)
            return &format;
    return nullptr;
}

// The returned record carries the module's own free function as its deleter, so it must be
// released before the Plugin is. A nonzero result gives an empty record.
ParamRecord Plugin::LoadParam(uint32_t fourcc, int32_t* result) const
{
    VorbisEncParam* record = nullptr;
    *result = table_.LoadEncoderParam(fourcc, &record);
    return ParamRecord(*result == 0 ? record : nullptr, table_.FreeEncoderParam);
}

ParamRecord Plugin::CopyParam(uint32_t fourcc, const VorbisEncParam& source, int32_t* result) const
{
    VorbisEncParam* record = nullptr;
    *result = table_.CopyEncoderParam(fourcc, &record, &source);
    return ParamRecord(*result == 0 ? record : nullptr, table_.FreeEncoderParam);
}

// On failure the returned object is empty and *result holds the module's code.
EncoderObject Plugin::CreateEncoder(uint32_t fourcc, uint32_t* result) const
{
    Class_VCOM* object = nullptr;
    *result = table_.CreateEncoder(fourcc, &object);
    return EncoderObject(*result == VSS_OK ? object : nullptr);
}

// Returns the count in force, which may differ from the one asked for: if 4 is in force and the
// module refuses 99, the answer is 4. Without the export it is 1.
int Plugin::SetEncodeThreads(int threads)
{
    if (setEncodeThreads_ == nullptr)
        return 1;
    // The export refuses a count outside its range (-1) and keeps the one in
    // force; 0 reads that count.
    setEncodeThreads_(threads);
    return setEncodeThreads_(0);
}

std::string Plugin::Extensions(const std::string& separator) const
{
    std::string list;
    for (const OutputFormat& format : formats_)
        list += (list.empty() ? "" : separator) + format.extension;
    return list;
}

}  // namespace vssenc
