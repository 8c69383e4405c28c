/*
 * Keeps .bpn last by cutting its four characters and appending .best.bpn.
 */
#include "training/best_network.h"

#include "training/directory.h"

std::string best_network_path(const std::string& target) {
    if (has_ending(target, ".bpn")) return target.substr(0, target.size() - 4) + ".best.bpn";
    return target + ".best";
}
