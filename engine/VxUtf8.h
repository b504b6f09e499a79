#pragma once

#include <cstddef>
#include <cstdint>

/*  Strict UTF-8 check for text from outside. The framework's string and parsers trust their input
    to be well-formed: a lead byte whose sequence is cut off by the end makes them step past the
    terminating zero and read beyond the text. Such text is refused before it becomes a string.
*/
struct VxUtf8
{
    /** True when the bytes are well-formed UTF-8: no stray or missing continuation bytes, no
        overlong forms, no surrogates, nothing above U+10FFFF. */
    static bool isValid (const char* text, size_t length) noexcept
    {
        const auto* p = reinterpret_cast<const uint8_t*> (text);
        size_t i = 0;
        while (i < length)
        {
            const uint8_t c = p[i];
            if (c < 0x80)
            {
                ++i;
                continue;
            }

            size_t extra = 0;
            uint32_t minimum = 0, value = 0;
            if (c >= 0xc2 && c <= 0xdf)
                extra = 1, minimum = 0x80, value = c & 0x1fu;
            else if (c >= 0xe0 && c <= 0xef)
                extra = 2, minimum = 0x800, value = c & 0x0fu;
            else if (c >= 0xf0 && c <= 0xf4)
                extra = 3, minimum = 0x10000, value = c & 0x07u;
            else
                return false;

            if (length - i <= extra)
                return false;
            for (size_t k = 1; k <= extra; ++k)
            {
                if ((p[i + k] & 0xc0) != 0x80)
                    return false;
                value = (value << 6) | (p[i + k] & 0x3fu);
            }
            if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
                return false;
            i += extra + 1;
        }
        return true;
    }
};
