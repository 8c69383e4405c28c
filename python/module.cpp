/*
 * Defines the velmar extension module: importing it sets the docstring and then runs one
 * registration function per area on the new module object.
 */
#include "encode_bindings.h"
#include "errors.h"
#include "generate_bindings.h"
#include "network_bindings.h"
#include "training_bindings.h"

#include <pybind11/pybind11.h>

PYBIND11_MODULE(velmar, module) {
    module.doc() = R"doc(Chess positions scored by velmar's back-propagation networks.

The numbers are the programs' own, to the last bit: Network.score gives
what velmar-score prints, encode gives the inputs of the .bpnl lines
`velmar convert` writes, and a network saved here is the file the programs
write.

    import velmar
    net = velmar.Network.load("net.bpn")
    scores = net.score(["rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"])
    inputs, targets = velmar.encode(open("games.log").readlines())

Positions are lines as in the logs ("board side castling en-passant ..."),
with or without a "[score]" after them.)doc";
    register_errors(module);
    pybind11::class_<PyNetwork> network = bind_network(module);
    // Adds its methods to the class object that bind_network returned, so it has to come after
    // that call; the other bindings take the module itself.
    bind_training(network);
    bind_encode(module);
    bind_generate(module);
}
