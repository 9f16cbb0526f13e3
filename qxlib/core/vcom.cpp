#include "host/vcom.h"

#include <atomic>
#include <mutex>

#include "host/qxlib_core.h"
#include "host/vss_types.h"
#include "qxlib/core/object_registry.h"

struct Class_VCOM::LockState {
    std::recursive_mutex mutex;
    std::atomic<int32_t> refs{1};
};

// The lock state is allocated with ordinary new: a failure throws out of the
// constructor, and the factory then returns the object memory.
Class_VCOM::Class_VCOM()
    : CreatedFlag(0), lock_(new LockState), coreObject_(nullptr), coreSize_(0), coreFourCC_(0)
{
}

Class_VCOM::Class_VCOM(const Class_VCOM& other)
    : CreatedFlag(other.CreatedFlag), lock_(new LockState), coreObject_(other.coreObject_),
      coreSize_(other.coreSize_), coreFourCC_(other.coreFourCC_)
{
}

Class_VCOM& Class_VCOM::operator=(const Class_VCOM& other)
{
    // The lock and the reference count belong to each object; the rest is copied.
    CreatedFlag = other.CreatedFlag;
    coreObject_ = other.coreObject_;
    coreSize_ = other.coreSize_;
    coreFourCC_ = other.coreFourCC_;
    return *this;
}

Class_VCOM::~Class_VCOM()
{
    qxcore::UnregisterOwner(this);
    delete lock_;
}

uint32_t Class_VCOM::Create(const void* /*info*/)
{
    return VSS_E_INVALID;
}

uint32_t Class_VCOM::ResetData()
{
    CreatedFlag = 0;
    return VSS_OK;
}

uint32_t Class_VCOM::QueryInterface(uint32_t /*id*/, void** out)
{
    if (out != nullptr)
        *out = nullptr;
    return VSS_E_INVALID;
}

uint32_t Class_VCOM::AddInterface(uint32_t /*value*/)
{
    return VSS_OK;
}

uint32_t Class_VCOM::DeleteInterface()
{
    return VSS_OK;
}

int32_t Class_VCOM::AddRef()
{
    return ++lock_->refs;
}

int32_t Class_VCOM::Release()
{
    int32_t left = --lock_->refs;
    if (left == 0)
        delete this;
    return left;
}

int32_t Class_VCOM::GetRefCount()
{
    return lock_->refs.load();
}

void* Class_VCOM::DeleteInstance()
{
    delete this;
    return nullptr;
}

uint32_t Class_VCOM::GetFourCC()
{
    return coreFourCC_;
}

int Class_VCOM::IsCreated()
{
    return CreatedFlag != 0;
}

void Class_VCOM::SetCoreData(void* object, uint32_t size, uint32_t fourcc)
{
    coreObject_ = object;
    coreSize_ = size;
    coreFourCC_ = fourcc;
    // Both the complete object and its framework part are known by this FourCC.
    qxcore::RegisterObject(object, fourcc, this);
    qxcore::RegisterObject(this, fourcc, this);
}

int32_t Class_VCOM::DecRef()
{
    return --lock_->refs;
}

uint32_t Class_VCOM::LockObject()
{
    lock_->mutex.lock();
    return VSS_OK;
}

uint32_t Class_VCOM::TryLockObject()
{
    return lock_->mutex.try_lock() ? 0u : 1u;
}

uint32_t Class_VCOM::UnLockObject()
{
    lock_->mutex.unlock();
    return VSS_OK;
}

void* Class_VCOM::operator new(std::size_t size) noexcept
{
    return CoreAlloc(1, static_cast<uint32_t>(size));
}

void Class_VCOM::operator delete(void* block) noexcept
{
    CoreFree(block);
}
