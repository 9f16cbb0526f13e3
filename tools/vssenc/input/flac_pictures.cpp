/*
 * Loads a file's whole metadata chain with libFLAC, walks its blocks and copies each picture out.
 * The copies matter because the blocks belong to the chain, which is freed on return.
 */
#include "tools/vssenc/input/flac_pictures.h"

#include <FLAC/metadata.h>
#include <memory>

namespace vssenc {
namespace {

struct ChainDeleter {
    void operator()(FLAC__Metadata_Chain* chain) const { FLAC__metadata_chain_delete(chain); }
};
struct IteratorDeleter {
    void operator()(FLAC__Metadata_Iterator* it) const { FLAC__metadata_iterator_delete(it); }
};

}  // namespace

std::optional<std::vector<Picture>> ReadFlacPictures(const std::string& path, std::string* error)
{
    std::vector<Picture> pictures;
    std::unique_ptr<FLAC__Metadata_Chain, ChainDeleter> chain(FLAC__metadata_chain_new());
    // Declared after the chain and so destroyed before it, as the iterator points into the chain.
    std::unique_ptr<FLAC__Metadata_Iterator, IteratorDeleter> it(FLAC__metadata_iterator_new());
    if (!chain || !it) {
        *error = "out of memory reading the FLAC metadata";
        return std::nullopt;
    }
    if (!FLAC__metadata_chain_read(chain.get(), path.c_str())) {
        const FLAC__Metadata_ChainStatus status = FLAC__metadata_chain_status(chain.get());
        // Not being FLAC is no error: the caller gets an empty list, while a damaged or unreadable
        // FLAC file gives null.
        if (status == FLAC__METADATA_CHAIN_STATUS_NOT_A_FLAC_FILE)
            return pictures;
        *error = std::string("the FLAC metadata cannot be read: ") + FLAC__Metadata_ChainStatusString[status];
        return std::nullopt;
    }
    FLAC__metadata_iterator_init(it.get(), chain.get());
    // The iterator starts on the first block, so that one is examined before moving on. The
    // continue below jumps to the loop's condition, which still advances.
    do {
        if (FLAC__metadata_iterator_get_block_type(it.get()) != FLAC__METADATA_TYPE_PICTURE)
            continue;
        const FLAC__StreamMetadata_Picture& block = FLAC__metadata_iterator_get_block(it.get())->data.picture;
        Picture picture;
        picture.type = static_cast<uint32_t>(block.type);
        picture.mime = block.mime_type != nullptr ? block.mime_type : "";
        picture.description =
            block.description != nullptr ? reinterpret_cast<const char*>(block.description) : "";
        picture.width = block.width;
        picture.height = block.height;
        picture.depth = block.depth;
        picture.colors = block.colors;
        // The length is passed explicitly because image data may contain zero bytes.
        picture.data.assign(reinterpret_cast<const char*>(block.data), block.data_length);
        pictures.push_back(std::move(picture));
    } while (FLAC__metadata_iterator_next(it.get()));
    return pictures;
}

}  // namespace vssenc
