// The installed interface's encodings as the library names them, and back.
#pragma once

#include <velmar/encoding.h>

#include "net/input_encoding.h"

namespace velmar {

inline InputEncoding library_encoding(Encoding encoding) {
    return encoding == Encoding::PieceSquare ? InputEncoding::PieceSquare : InputEncoding::Code262;
}

inline Encoding interface_encoding(InputEncoding encoding) {
    return encoding == InputEncoding::PieceSquare ? Encoding::PieceSquare : Encoding::Code262;
}

}  // namespace velmar
