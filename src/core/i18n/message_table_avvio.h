/*
 * Declares the start-up's texts as a compile-time table of MessageRecord rows, each pairing the
 * unit name with an id and its Italian text. Named constants then pick single rows out of that
 * table by id. Callers use the constants, so each id string is written only in the table and at
 * its one lookup.
 */
#pragma once
#include <string_view>

#include "core/util/message_record.h"

// Built-in Italian texts of the program's entry, catalogue unit "avvio": what
// it tells on standard error before a front runs, and why the window cannot
// open (the headless program's hand-over, the window program's display probe).
namespace tessar::avvio {

inline constexpr std::string_view kUnit = "avvio";

inline constexpr MessageRecord kTable[] = {
    {kUnit, "msg01", "la finestra del programma non può essere aperta: %s."},
    {kUnit, "msg02",
     "Per una trasmissione senza finestra usare: tessar /batch [/nowait] [/ini=FILE] [/env=NOME]"},
    {kUnit, "msg03", "errore imprevisto."},
    {kUnit, "msg04", "impossibile usare la cartella dell'applicazione \"%s\": %s"},
    {kUnit, "finestra01", "nessun display (DISPLAY, WAYLAND_DISPLAY)"},
    {kUnit, "finestra02", "percorso del programma non disponibile"},
    {kUnit, "finestra03", "la parte grafica non è installata (pacchetto tessar)"},
    {kUnit, "finestra04", "impossibile avviare %s: %s"},
    {kUnit, "display01", "%s non impostato"},
    {kUnit, "display02", "il display X \"%s\" non risponde"},
    {kUnit, "display03", "il display Wayland \"%s\" non risponde"},
    {kUnit, "display04", "libxcb non disponibile"},
};

// Each constant is constexpr, so FindRecord runs while compiling. A lookup that cannot yield a
// constant stops the build rather than failing when the program runs.
inline constexpr MessageRecord kWindowCannotOpen = FindRecord(kTable, "msg01");
inline constexpr MessageRecord kUnattendedUsage = FindRecord(kTable, "msg02");
inline constexpr MessageRecord kUnexpectedError = FindRecord(kTable, "msg03");
inline constexpr MessageRecord kApplicationFolder = FindRecord(kTable, "msg04");
inline constexpr MessageRecord kNoDisplay = FindRecord(kTable, "finestra01");
inline constexpr MessageRecord kNoProgramPath = FindRecord(kTable, "finestra02");
inline constexpr MessageRecord kWindowNotInstalled = FindRecord(kTable, "finestra03");
inline constexpr MessageRecord kCannotStart = FindRecord(kTable, "finestra04");
inline constexpr MessageRecord kVariableNotSet = FindRecord(kTable, "display01");
inline constexpr MessageRecord kXDisplaySilent = FindRecord(kTable, "display02");
inline constexpr MessageRecord kWaylandDisplaySilent = FindRecord(kTable, "display03");
// kNoXcb's text takes no value, while display01 to display03 take one %s each, and finestra04
// takes two.
inline constexpr MessageRecord kNoXcb = FindRecord(kTable, "display04");

}  // namespace tessar::avvio
