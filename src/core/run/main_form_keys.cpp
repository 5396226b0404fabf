/*
 * Defines the single table of configuration keys that loading, storing and the windows' bindings
 * walk. Each entry ties a section and key to a member of MainFormModel through a pointer to
 * member, and the table's order is the order keys are written. Designated initializers leave unset
 * fields at the struct's defaults: Text kind, Fixed default, no clear key.
 */
#include "core/run/main_form_keys.h"

namespace tessar {

namespace {

using K = MainFormKeyKind;
using D = MainFormKeyDefault;
using M = MainFormModel;

// Tick entries set only tick and all others set edit, matching how the loader and storer pick one
// by kind. Fixed defaults such as "000001" or 8080 repeat the built-in texts given in
// MainFormModel, so a change to one must be made in both.
constexpr MainFormKey kKeys[] = {
    {.section = "parameters", .key = "url", .edit = &M::edURL, .defaultFrom = D::BuiltInText},
    {.section = "parameters", .key = "username", .edit = &M::edUsername},
    {.section = "parameters", .key = "passwd", .kind = K::Password, .edit = &M::edPassword},
    {.section = "parameters", .key = "IDCPAZI", .edit = &M::edAmbiente, .defaultText = "000001"},
    {.section = "parameters", .key = "IDPROCED", .edit = &M::edProcedura, .defaultText = "KPX"},
    {.section = "parameters", .key = "IDTRACK", .edit = &M::edTracciato, .defaultText = "0000000000"},
    {.section = "parameters", .key = "IDSYSTEM", .edit = &M::edImpianto, .defaultText = "01"},
    {.section = "parameters", .key = "LOCATION", .edit = &M::edPostazione, .defaultFrom = D::ComputerName},
    {.section = "parameters",
     .key = "backup_path",
     .edit = &M::edPathSalva,
     .defaultFrom = D::DefaultDataFolder},
    {.section = "parameters", .key = "filename", .edit = &M::edNomeFile},

    {.section = "system", .key = "proxy-enabled", .kind = K::Tick, .tick = &M::cbProxyEnabled},
    {.section = "system",
     .key = "proxy-address",
     .edit = &M::edProxyAddress,
     .defaultText = "localhost",
     .onlyWithProxy = true},
    {.section = "system",
     .key = "proxy-port",
     .kind = K::Number,
     .edit = &M::edProxyPort,
     .defaultNumber = 8080,
     .onlyWithProxy = true},
    {.section = "system", .key = "proxy-username", .edit = &M::edProxyUsername, .onlyWithProxy = true},
    {.section = "system",
     .key = "proxy-passwd",
     .kind = K::Password,
     .edit = &M::edProxyPassword,
     .onlyWithProxy = true,
     .clearKey = "proxy-password"},
    {.section = "system", .key = "bypass-cert-check", .kind = K::Tick, .tick = &M::cbBypassCertCheck},
    {.section = "system",
     .key = "max-segment-size-kilobytes",
     .kind = K::Number,
     .edit = &M::edMaxSegmentSize,
     .defaultNumber = 1024},
};

}  // namespace

// The span views static constexpr storage, so it stays valid for the program's whole life.
std::span<const MainFormKey> MainFormKeys() {
  return kKeys;
}

}  // namespace tessar
