// Class_VCOM: the host framework's object base (QXLibCore). Reference counted,
// lockable, and carrying the core data that identifies an object to the framework.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/qxlib_export.h"

class QXLIBCORE_API Class_VCOM {
public:
    Class_VCOM();
    Class_VCOM(const Class_VCOM& other);
    Class_VCOM& operator=(const Class_VCOM& other);

    // The virtual slots below keep the framework's order; do not reorder them.
    virtual ~Class_VCOM();
    virtual uint32_t Create(const void* info);                 // base: VSS_E_INVALID
    virtual uint32_t ResetData();                              // base: CreatedFlag = 0, returns 0
    virtual uint32_t QueryInterface(uint32_t id, void** out);  // base: answers no id

protected:
    virtual uint32_t AddInterface(uint32_t value);
    virtual uint32_t DeleteInterface();

public:
    virtual int32_t AddRef();
    virtual int32_t Release();  // deletes the object when the count reaches 0
    virtual int32_t GetRefCount();
    virtual void* DeleteInstance();  // deletes the object at once; returns null
    virtual uint32_t GetFourCC();
    virtual int IsCreated();

protected:
    virtual void SetCoreData(void* object, uint32_t size, uint32_t fourcc);
    virtual int32_t DecRef();  // drops one reference without deleting

private:
    virtual uint32_t LockObject();
    virtual uint32_t TryLockObject();  // 0 when the lock was taken, else 1
    virtual uint32_t UnLockObject();

public:
    // Object memory comes from the framework; a failed allocation gives null
    // instead of throwing, so factories can report it as a result code.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    uint32_t CreatedFlag;  // 0 after construction; the derived class sets it

private:
    struct LockState;  // lock and reference count (starts at 1: the creator's)
    LockState* lock_;
    void* coreObject_;
    uint32_t coreSize_;
    uint32_t coreFourCC_;
};
