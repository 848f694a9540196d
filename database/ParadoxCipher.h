// SPDX-License-Identifier: MIT
// The cipher of an encrypted table's data blocks, as pxlib does it: it works in 256-byte pieces
// from the start of a block, so a prefix of a block can be done on its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zandrel {

namespace paradox {

constexpr size_t kCipherPiece = 256;

// The first size bytes (whole pieces) of block number block, under the table's key.
void DecryptBlock(const unsigned char* in, unsigned char* out, uint32_t key, size_t size, int block);
void EncryptBlock(const unsigned char* in, unsigned char* out, uint32_t key, size_t size, int block);

}  // namespace paradox

}  // namespace zandrel
