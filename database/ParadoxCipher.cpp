// SPDX-License-Identifier: MIT
#include "database/ParadoxCipher.h"

extern "C" {
// Not in pxlib's header, but exported.
void px_decrypt_db_block(unsigned char* in, unsigned char* out, unsigned long encryption,
                         unsigned long size, unsigned long blockNumber);
void px_encrypt_db_block(unsigned char* in, unsigned char* out, unsigned long encryption,
                         unsigned long size, unsigned long blockNumber);
}

namespace zandrel {

namespace paradox {

// pxlib declares its input pointer without const, hence the cast. The block number goes into the
// cipher along with the key, so a caller passes the number the block has in the file, not its
// position in the chain.
void DecryptBlock(const unsigned char* in, unsigned char* out, uint32_t key, size_t size, int block) {
  px_decrypt_db_block(const_cast<unsigned char*>(in), out, key, size, unsigned(block));
}

// Takes the same key and block number that DecryptBlock will be given when the block is read back;
// WriteTail and LoadBlock both pass the number kept in header_.blocks.
void EncryptBlock(const unsigned char* in, unsigned char* out, uint32_t key, size_t size, int block) {
  px_encrypt_db_block(const_cast<unsigned char*>(in), out, key, size, unsigned(block));
}

}  // namespace paradox

}  // namespace zandrel
