#pragma once
// Link detection: the character test of mail addresses and URL words, shared with the text
// tools, and the choice of scanner.

#include <cstddef>
#include <cstdint>

class CDocCore;

/// True when the character at p may belong to a mail address or URL word: ASCII letters,
/// digits and ! # $ % & * + - . / = ? ^ _ ` { } ~, or a non-ASCII character the wide (width 2)
/// or narrow (width 1) option of doc's configuration admits; U+3000 never.
bool IsUrlChar(const CDocCore* doc, const char16_t* p);

/// For tests and benchmarks: -1 lets `CDocCore::CalcUrl` choose its scanner set, 0 plain,
/// 1 narrow, 2 full forces one (every set gives the same runs on the lines it may take).
extern int g_nForceLinkScannerSet;
/// For tests and benchmarks: true makes the URL scan try every unit outside a URL instead of
/// passing over those where no scheme can start (both give the same runs); the count of
/// units passed over so far.
extern bool g_bLinkScanEveryUnit;
extern uint64_t g_nLinkScanPassedOver;

namespace ov {

/// The first index in [from, end) of text whose unit is one of units[0, n), or end; more
/// units than one kernel search takes are searched in groups, each up to the hit so far.
int64_t FindAnyUnit(const char16_t* text, int64_t from, int64_t end, const char16_t* units, size_t n);

/// The scanner set CalcUrl takes for the window [scan, scanEnd) of text: 0 plain, 1 narrow,
/// 2 full; forceSet >= 0 overrides.
int PickLinkScanner(const CDocCore* doc, const char16_t* text, int64_t scan, int64_t scanEnd, bool mayHoldWide,
                    int forceSet);

}  // namespace ov
