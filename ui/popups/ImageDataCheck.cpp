/*
 * Vets PNG and JPEG data before JUCE decodes it. The first bytes choose a format, then the
 * matching library decodes the whole picture. Any decoding failure, or a side of zero or over
 * 16384, makes the data count as unsafe. Data of any other kind, and null or empty data, passes as
 * true.
 */
#include "ui/popups/ImageDataCheck.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace tolvo
{
namespace
{
    constexpr uint32_t maxSide = 16384;

    bool looksLikePng (const unsigned char* b, size_t size)
    {
        return size >= 4 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G';
    }

    bool looksLikeJpeg (const unsigned char* b, size_t size)
    {
        return size >= 24 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff;
    }

    bool pngDecodes (const void* data, size_t size)
    {
        // libpng's simplified API reports failures as values (it never jumps into our code).
        png_image image {};
        image.version = PNG_IMAGE_VERSION;
        if (png_image_begin_read_from_memory (&image, data, size) == 0)
            return false;

        // The size limits are checked before any pixel buffer is allocated, so a header claiming a
        // huge picture is refused without allocating for it.
        if (image.width == 0 || image.height == 0 || image.width > maxSide || image.height > maxSide)
        {
            png_image_free (&image);
            return false;
        }

        image.format = PNG_FORMAT_RGBA;
        // With RGBA, PNG_IMAGE_SIZE gives width times height times 4 bytes; a 100 by 50 picture
        // needs 20000.
        std::vector<png_byte> pixels (PNG_IMAGE_SIZE (image));
        const bool ok = png_image_finish_read (&image, nullptr, pixels.data(), 0, nullptr) != 0;
        png_image_free (&image);
        return ok;
    }

    struct JpegErrorManager
    {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };

    [[noreturn]] void jpegFailed (j_common_ptr info)
    {
        // libjpeg expects error_exit not to return, so control jumps back to the setjmp in
        // jpegDecodes.
        std::longjmp (reinterpret_cast<JpegErrorManager*> (info->err)->jump, 1);
    }

    void jpegQuiet (j_common_ptr) {}

    // No C++ object with a destructor lives between the setjmp and a longjmp here:
    // the scan line comes from libjpeg's own pool, freed by jpeg_destroy_decompress.
    bool jpegDecodes (const void* data, size_t size)
    {
        jpeg_decompress_struct info {};
        JpegErrorManager error {};
        info.err = jpeg_std_error (&error.manager);
        error.manager.error_exit = jpegFailed;
        // Silencing output_message keeps libjpeg's warnings and error text off the standard error
        // stream.
        error.manager.output_message = jpegQuiet;

        // setjmp returns nonzero when jpegFailed jumps back, whether from the header read, the
        // start of decompression or any scan line.
        if (setjmp (error.jump) != 0)
        {
            jpeg_destroy_decompress (&info);
            return false;
        }

        jpeg_create_decompress (&info);
        jpeg_mem_src (&info, static_cast<const unsigned char*> (data), (unsigned long) size);
        jpeg_read_header (&info, TRUE);

        if (info.image_width == 0 || info.image_height == 0 || info.image_width > maxSide || info.image_height > maxSide)
        {
            jpeg_destroy_decompress (&info);
            return false;
        }

        jpeg_start_decompress (&info);
        // One row of output_width times output_components samples, reused for every scan line;
        // only whether decoding completes matters, not the pixels.
        auto rows = (*info.mem->alloc_sarray) ((j_common_ptr) &info, JPOOL_IMAGE,
                                               info.output_width * (JDIMENSION) info.output_components, 1);
        while (info.output_scanline < info.output_height)
            jpeg_read_scanlines (&info, rows, 1);

        jpeg_finish_decompress (&info);
        jpeg_destroy_decompress (&info);
        return true;
    }
} // namespace

bool isSafeImageData (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return true;

    const auto* bytes = static_cast<const unsigned char*> (data);
    if (looksLikePng (bytes, size))
        return pngDecodes (data, size);
    if (looksLikeJpeg (bytes, size))
        return jpegDecodes (data, size);
    return true;
}
} // namespace tolvo
