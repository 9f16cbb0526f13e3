// Class_VCOM. On Windows this file is compiled for Microsoft's C++ ABI,
// freestanding: its lock, count and registry entries go through C functions
// of the rest of QXLibCore.
#include "host/vcom.h"

#include "host/qxlib_core.h"
#include "host/vss_types.h"
#include "qxlib/core/object_lock.h"
#include "qxlib/core/object_registry.h"

Class_VCOM::Class_VCOM()
    : CreatedFlag(0), lock_(QxLockCreate()), coreObject_(nullptr), coreSize_(0), coreFourCC_(0)
{
}

Class_VCOM::Class_VCOM(const Class_VCOM& other)
    : CreatedFlag(other.CreatedFlag), lock_(QxLockCreate()), coreObject_(other.coreObject_),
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
    QxUnregisterOwner(this);
    QxLockDestroy(lock_);
}

VssU32 Class_VCOM::Create(const void* /*info*/)
{
    return VSS_E_INVALID;
}

VssU32 Class_VCOM::ResetData()
{
    CreatedFlag = 0;
    return VSS_OK;
}

VssU32 Class_VCOM::QueryInterface(VssU32 /*id*/, void** out)
{
    if (out != nullptr)
        *out = nullptr;
    return VSS_E_INVALID;
}

VssU32 Class_VCOM::AddInterface(VssU32 /*value*/)
{
    return VSS_OK;
}

VssU32 Class_VCOM::DeleteInterface()
{
    return VSS_OK;
}

VssI32 Class_VCOM::AddRef()
{
    return QxLockCountAdd(lock_, 1);
}

VssI32 Class_VCOM::Release()
{
    const VssI32 left = QxLockCountAdd(lock_, -1);
    if (left == 0)
        delete this;
    return left;
}

VssI32 Class_VCOM::GetRefCount()
{
    return QxLockCount(lock_);
}

void* Class_VCOM::DeleteInstance()
{
    delete this;
    return nullptr;
}

VssU32 Class_VCOM::GetFourCC()
{
    return coreFourCC_;
}

int Class_VCOM::IsCreated()
{
    return CreatedFlag != 0;
}

void Class_VCOM::SetCoreData(void* object, VssU32 size, VssU32 fourcc)
{
    coreObject_ = object;
    coreSize_ = size;
    coreFourCC_ = fourcc;
    // Both the complete object and its framework part are known by this FourCC.
    QxRegisterObject(object, fourcc, this);
    QxRegisterObject(this, fourcc, this);
}

VssI32 Class_VCOM::DecRef()
{
    return QxLockCountAdd(lock_, -1);
}

VssU32 Class_VCOM::LockObject()
{
    QxLockEnter(lock_);
    return VSS_OK;
}

VssU32 Class_VCOM::TryLockObject()
{
    return QxLockTryEnter(lock_);
}

VssU32 Class_VCOM::UnLockObject()
{
    QxLockLeave(lock_);
    return VSS_OK;
}

void* Class_VCOM::operator new(size_t size) noexcept
{
    return CoreAlloc(1, static_cast<uint32_t>(size));
}

void Class_VCOM::operator delete(void* block) noexcept
{
    CoreFree(block);
}
