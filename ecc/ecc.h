// The codes and checksums that the bad-block schemes write into spare areas
// and table pages.
#pragma once

#include "ecc/BCH.h"
#include "ecc/BinaryGaloisField.h"
#include "ecc/CRC16.h"
#include "ecc/CRC32.h"
#include "ecc/Hamming.h"
#include "ecc/ReedSolomon.h"
#include "ecc/ReedSolomon10.h"
