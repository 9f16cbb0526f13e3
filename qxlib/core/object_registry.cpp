#include "qxlib/core/object_registry.h"

#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/qxlib_core.h"

namespace qxcore {
namespace {

struct Entry {
    uint32_t fourcc;
    const void* owner;
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<const void*, Entry> objects;
    std::unordered_map<const void*, std::vector<std::pair<uint32_t, uint32_t>>> interfaces;
};

// Built on first use, so objects constructed during static initialisation of
// other modules find it ready; never destroyed, so late destructors may still
// unregister.
Registry& TheRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

}  // namespace

void RegisterObject(const void* object, uint32_t fourcc, const void* owner)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.mutex);
    r.objects[object] = Entry{fourcc, owner};
}

void UnregisterOwner(const void* owner)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.mutex);
    for (auto it = r.objects.begin(); it != r.objects.end();) {
        if (it->second.owner == owner)
            it = r.objects.erase(it);
        else
            ++it;
    }
}

uint32_t LookupObject(const void* object)
{
    if (object == nullptr)
        return 0;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.mutex);
    auto it = r.objects.find(object);
    return it == r.objects.end() ? 0 : it->second.fourcc;
}

void AddInterface(const void* object, uint32_t fourcc, uint32_t value)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.mutex);
    r.interfaces[object].emplace_back(fourcc, value);
}

void DeleteInterfaces(const void* object)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.mutex);
    r.interfaces.erase(object);
}

}  // namespace qxcore

extern "C" {

uint32_t CoreGetObjectFourCC(const void* object)
{
    return qxcore::LookupObject(object);
}

void CoreAddInterface(void* object, Class_VCOM* /*vcom*/, uint32_t fourcc, uint32_t value)
{
    if (object != nullptr)
        qxcore::AddInterface(object, fourcc, value);
}

void CoreDeleteInterface(void* object)
{
    if (object != nullptr)
        qxcore::DeleteInterfaces(object);
}

void CoreRegisterObject(const void* object, uint32_t fourcc)
{
    if (object != nullptr)
        qxcore::RegisterObject(object, fourcc, object);
}

void CoreUnregisterObject(const void* object)
{
    qxcore::UnregisterOwner(object);
}
}
