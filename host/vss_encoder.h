// Class_VSSEncoder: the host framework's encoder base (QXAFLib). It holds what
// an encoder's Create stores from the host's creation record and declares the
// one operation that runs the encode.
#pragma once

#include <stdint.h>

#include "host/host_streams.h"
#include "host/qxlib_export.h"
#include "host/vcom.h"
#include "host/vss_types.h"

class QXAFLIB_CLASS Class_VSSEncoder : public virtual Class_VCOM {
public:
    Class_VSSEncoder();
    Class_VSSEncoder(const Class_VSSEncoder& other);
    Class_VSSEncoder& operator=(const Class_VSSEncoder& other);
    ~Class_VSSEncoder() override;

    // Clears the seven members and CreatedFlag; returns 0.
    VssU32 ResetData() override;
    // Answers FourCC_VSSE with this encoder base (one reference added);
    // any other id: *out = null, VSS_E_INVALID.
    VssU32 QueryInterface(VssU32 id, void** out) override;

    // The encoder table's single slot. Base: VSS_E_NOT_CREATED.
    virtual VssU32 ProcessData();

protected:
    VssU32 AddInterface(VssU32 value) override;  // returns 0
    VssU32 DeleteInterface() override;           // returns 0

public:
    // Filled by the derived encoder's Create, in this order.
    uintptr_t HostValue;
    Class_VAudioSource* Source;
    Class_VOutputStream* Output;
    void* Param;            // VorbisEncParam or null
    const void* TrackInfo;  // TrackInfoRecord or null
    VssProgressProc ProgressProc;
    uintptr_t ProgressContext;
};
