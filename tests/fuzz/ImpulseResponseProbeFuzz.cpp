// Impulse-response files as the probe reads them before the convolution may see them.
#include "FuzzSupport.h"
#include "VxImpulseResponseProbe.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzzsupport::startInput();
    VxImpulseResponseProbe::isAcceptable (data, size);
    return 0;
}
