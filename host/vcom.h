// Class_VCOM: the host framework's object base (QXLibCore). Reference counted,
// lockable, and carrying the core data that identifies an object to the framework.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "host/qxlib_export.h"
#include "host/vss_types.h"

class QXLIBCORE_CLASS Class_VCOM {
public:
    Class_VCOM();
    Class_VCOM(const Class_VCOM& other);
    Class_VCOM& operator=(const Class_VCOM& other);

    // The virtual slots below keep the framework's order; do not reorder them.
    virtual ~Class_VCOM();
    virtual VssU32 Create(const void* info);               // base: VSS_E_INVALID
    virtual VssU32 ResetData();                            // base: CreatedFlag = 0, returns 0
    virtual VssU32 QueryInterface(VssU32 id, void** out);  // base: answers no id

protected:
    virtual VssU32 AddInterface(VssU32 value);
    virtual VssU32 DeleteInterface();

public:
    virtual VssI32 AddRef();
    virtual VssI32 Release();  // deletes the object when the count reaches 0
    virtual VssI32 GetRefCount();
    virtual void* DeleteInstance();  // deletes the object at once; returns null
    virtual VssU32 GetFourCC();
    virtual int IsCreated();

protected:
    virtual void SetCoreData(void* object, VssU32 size, VssU32 fourcc);
    virtual VssI32 DecRef();  // drops one reference without deleting

private:
    virtual VssU32 LockObject();
    virtual VssU32 TryLockObject();  // 0 when the lock was taken, else 1
    virtual VssU32 UnLockObject();

public:
    // Object memory comes from the framework; a failed allocation gives null
    // instead of throwing, so factories can report it as a result code.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    VssU32 CreatedFlag;  // 0 after construction; the derived class sets it

private:
    struct ObjectLock* lock_;  // lock and reference count (starts at 1: the creator's)
    void* coreObject_;
    VssU32 coreSize_;
    VssU32 coreFourCC_;
};
