// The colouring tokenizer on generated sources (C++-like, and HTML with scripts, styles and
// server blocks; fixed seeds): whole-file start attributes (ReCalcComment over every line, one
// thread) beside `wc -l` and `grep -c '/\*'` on the same bytes, one screen (60 lines of 200
// units) of colouring-style scans, and the folded, exact and at-tag instances of one loop
// beside the generic loop with runtime flags (the tests' reference tokenizer).
//
// --size-mib=N sets the size of each generated source (default 64; the machine is shared,
// 1024 is the size the figures are quoted for). The sources are written to a temporary
// file for the outside tools and removed at exit.

#include "bench/support/bench_main.h"
#include "core/document/colour/scan_attr.h"
#include "core/document/colour/scan_attr_loops.h"
#include "core/document/doc_core.h"
#include "core/runtime/config/config_core.h"
#include "tests/document/colour/scan_attr_reference.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Read when Source() first builds its texts and again for WholeFile's byte rate, so it must be
// final before the benchmarks start.
int64_t g_nSizeMiB = 64;

// Copies into a fixed array whose size the compiler deduces, so `dest` must be a true array and
// not a pointer. Text that is too long is cut to N - 1 units and the zero is always written: with
// N = 4, "<!--" becomes "<!-".
template <size_t N>
void Put(char16_t (&dest)[N], const char16_t* text)
{
    size_t i = 0;
    for (; text[i] && i + 1 < N; ++i)
        dest[i] = text[i];
    dest[i] = 0;
}

/// The configurations: C++ (mode 0) and HTML (mode 1) with JavaScript, VBScript and CSS kinds.
std::unique_ptr<CConfigCore> CppConfig()
{
    auto c = std::make_unique<CConfigCore>();
    CCustomizeInfo& ci = c->m_CustomizeInfo;
    Put(ci.m_szNewLineComment1, u"//");
    Put(ci.m_szMultiCommentBegin, u"/*");
    Put(ci.m_szMultiCommentEnd, u"*/");
    ci.m_chEscape = u'\\';
    ci.m_bQuoteType = 3;
    // Called once the comment and escape delimiters are in place; HtmlConfig and Instance keep the
    // same order.
    c->MakeLowerDelimiters(0);
    return c;
}

std::unique_ptr<CConfigCore> HtmlConfig()
{
    auto c = std::make_unique<CConfigCore>();
    CCustomizeInfo& ci = c->m_CustomizeInfo;
    ci.m_nSpecialSyntax = 1;
    Put(ci.m_szMultiCommentBegin, u"<!--");
    Put(ci.m_szMultiCommentEnd, u"-->");
    ci.m_chTagLeft = u'<';
    ci.m_chTagRight = u'>';
    c->MakeLowerDelimiters(0);
    // `{}` zeroes every field, so delimiters not set below are empty strings.
    CCustomizeInfo js{};
    Put(js.m_szNewLineComment1, u"//");
    Put(js.m_szMultiCommentBegin, u"/*");
    Put(js.m_szMultiCommentEnd, u"*/");
    js.m_chEscape = u'\\';
    js.m_bQuoteType = 3;
    CCustomizeInfo css = js;
    // CSS has no `//` comment; a zero in the first unit empties the string copied from `js`.
    css.m_szNewLineComment1[0] = 0;
    CCustomizeInfo vb{};
    // In VBScript the apostrophe begins a comment, so its quote type differs from the one used for
    // JavaScript.
    Put(vb.m_szNewLineComment1, u"'");
    vb.m_bQuoteType = 2;
    // Slots 2, 3, 5 and 6 share the JavaScript rules, slot 1 has VBScript and slot 4 CSS. The low
    // three bits of a scan state pick the slot, as the reference count in CSource shows.
    for (unsigned k : {2u, 3u, 5u, 6u})
        c->FillSlotFromProps(k, js);
    c->FillSlotFromProps(1, vb);
    c->FillSlotFromProps(4, css);
    return c;
}

/// Seeded lines of a source until about `bytes` bytes of UTF-8.
std::vector<std::string> Lines(bool html, int64_t bytes, uint32_t seed)
{
    // Entries 2 to 4 form one block comment and are only emitted together and in order. The other
    // entries are complete on their own. The generator uses fixed indices, so inserting an entry
    // means changing them too.
    static const char* const cpp[] = {
        "    int value = compute(first, second); // adds them",
        "    const char* text = \"a \\\"quoted\\\" string with // inside\";",
        "/* a block comment that opens here",
        "   and goes on over a line with 'quotes' and \"more\"",
        "   closes here */ int after = 0;",
        "    if (value > limit) { return value * 3 + 1; }",
        "    char c = '\\''; /* short */ char d = '\"';",
        "}",
        "",
    };
    // Entries 1 to 4 are a script, 5 to 7 a style and 8 to 9 a comment; the generator addresses
    // these groups by index.
    static const char* const page[] = {
        "<p class=\"para\">Some text with <b>bold</b> and <i>italic</i> words.</p>",
        "<script type=\"text/javascript\">",
        "  var s = \"</p>\"; // a line comment",
        "  /* a block comment */ var t = 'x';",
        "</script>",
        "<style>",
        "  body { color: red; } /* style */",
        "</style>",
        "<!-- a comment over",
        "     two lines -->",
        "<% x = \"<b>\" %>",
        "<a href=\"https://example.org/\" title='link'>link</a>",
    };
    std::mt19937 rng(seed);
    std::vector<std::string> lines;
    int64_t total = 0;
    // `total` counts each line plus one byte for its line feed. The size is checked between groups
    // only, so the result may pass `bytes` by one group but never ends inside an open comment or
    // element.
    while (total < bytes) {
        std::string line;
        if (html) {
            // Scripts and styles come as whole elements, so regions close as in real pages.
            const uint32_t r = rng() % 100;
            if (r < 10)
                for (int i = 1; i <= 4; ++i)
                    lines.push_back(page[i]), total += int64_t(std::strlen(page[i])) + 1;
            else if (r < 16)
                for (int i = 5; i <= 7; ++i)
                    lines.push_back(page[i]), total += int64_t(std::strlen(page[i])) + 1;
            else if (r < 20)
                for (int i = 8; i <= 9; ++i)
                    lines.push_back(page[i]), total += int64_t(std::strlen(page[i])) + 1;
            // Every draw adds one single line, also after a group. `r` = 5 gives the four script
            // lines and then the server block (entry 10); 20 to 29 give the server block alone, 30
            // to 49 the link and 50 to 99 the paragraph.
            line = page[r < 30 ? 10 : r < 50 ? 11 : 0];
        } else {
            const uint32_t r = rng() % 100;
            if (r < 6) {
                for (int i = 2; i <= 4; ++i)
                    lines.push_back(cpp[i]), total += int64_t(std::strlen(cpp[i])) + 1;
                // The group is already stored and counted, so the single-line step below is
                // skipped.
                continue;
            }
            // Of 100 draws, 6 to 39 take entry 0, 40 to 54 entry 1, 55 to 74 entry 5, 75 to 84
            // entry 6, 85 to 94 the lone brace and 95 to 99 the empty line.
            line = cpp[r < 40 ? 0 : r < 55 ? 1 : r < 75 ? 5 : r < 85 ? 6 : r < 95 ? 7 : 8];
        }
        // Must come before the move, after which the size of `line` is no longer reliable.
        total += int64_t(line.size()) + 1;
        lines.push_back(std::move(line));
    }
    return lines;
}

/// A document of the lines, with one text block per distinct line.
struct CSource {
    // Declared before `doc`, which holds a raw pointer to it: members are destroyed in reverse
    // order, so the document goes first.
    std::unique_ptr<CConfigCore> config;
    std::unique_ptr<CDocCore> doc;
    std::vector<std::string> lines;
    std::string path;
    int64_t referenceComments = 0;

    // Sets up everything the benchmarks compare: the document, the same lines as a file for the
    // outside tools, and a count from the reference tokenizer. Set-up failures abort, as there is
    // no benchmark state here to report them to.
    CSource(bool html)
    {
        config = html ? HtmlConfig() : CppConfig();
        lines = Lines(html, g_nSizeMiB << 20, html ? 66 : 11);
        doc = std::make_unique<CDocCore>();
        doc->m_pConfig = config.get();
        ov::InstallTokenizer(doc.get());
        const int64_t n = int64_t(lines.size());
        if (ov::Failed(doc->m_aLines.Reserve(uint64_t(n))) || !doc->m_aLines.InsertRange(0, n))
            std::abort();
        // A plain list searched from the front is enough, since there are at most 9 distinct C++
        // lines or 12 distinct HTML lines however large the source is.
        std::vector<std::pair<std::string, StrStruct*>> blocks;
        for (int64_t i = 0; i < n; ++i) {
            StrStruct* s = nullptr;
            for (auto& [text, block] : blocks) {
                if (text == lines[size_t(i)])
                    s = block;
            }
            if (!s) {
                const std::string& t = lines[size_t(i)];
                s = doc->AllocText(int64_t(t.size()));
                for (size_t k = 0; k < t.size(); ++k)
                    s->m_szText[k] = char16_t(t[k]);
                s->m_szText[t.size()] = 0;
                s->m_nLen = int32_t(t.size());
                s->m_byCharFlags = 0;
                blocks.emplace_back(t, s);
            }
            CStrLine* rec = doc->RecordAt(i);
            // Many records point to the same block, so changing the text through one record would
            // change every equal line.
            rec->m_pText = s;
            rec->m_byFlags = uint8_t(i + 1 == n ? LineEndNone : LineEndLf);
        }
        // The reference count of lines that start inside a block comment.
        uint8_t state = 0;
        // Runs the reference tokenizer over all lines, carrying `state` from one line to the next.
        // Bit 0x10 at the start of a line means it begins inside a block comment.
        const int mode = config->m_CustomizeInfo.m_nSpecialSyntax;
        for (const std::string& line : lines) {
            referenceComments += (state & 0x10) != 0;
            std::u16string text(line.begin(), line.end());
            for (const char16_t* p = text.c_str(); *p;) {
                const char16_t* run = nullptr;
                const char16_t* next = reference::Scan(mode, false, p, state, &run, nullptr, *config);
                if (!next || next == ScanRestIsComment)
                    break;
                p = next;
            }
            // 0x9F clears bits 0x20 and 0x40, so these do not pass to the next line unless the
            // quote type of the current slot has bit 4. The comment bit and the slot survive: 0x32
            // becomes 0x12.
            if (!(config->m_aSlots[state & 7].m_byteQuoteType & 4))
                state &= 0x9F;
        }
        // A writable array, because `mkstemp` replaces the X's in place while creating the file;
        // the path is valid only after that call.
        char name[] = "/tmp/ov-tokenizer-bench-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        path = name;
        FILE* f = fdopen(fd, "wb");
        for (const std::string& line : lines) {
            std::fwrite(line.data(), 1, line.size(), f);
            // Every line gets a line feed, the last one too, so `wc -l` gives the same number as
            // the document's line count.
            std::fputc('\n', f);
        }
        // Flushes the data and closes `fd` as well; the outside tools open the file by its path
        // later.
        std::fclose(f);
    }
    ~CSource() { std::remove(path.c_str()); }
};

CSource& Source(bool html)
{
    // The first call builds both sources, even if only one is asked for. As statics they live
    // until normal exit, when their destructors remove the temporary files.
    static CSource cpp(false), page(true);
    return html ? page : cpp;
}

void WholeFile(benchmark::State& state)
{
    CSource& s = Source(state.range(0) != 0);
    int64_t comments = 0;
    for (auto _ : state) {
        s.doc->ReCalcComment();
        // The result lies in the document's records, which nothing in the loop reads, so this
        // keeps the compiler from treating the stores as dead.
        benchmark::ClobberMemory();
    }
    // Counted once after the timing loop, by the same test of bit 0x10 as the reference, so the
    // two comment counters can be compared directly.
    for (int64_t i = 0; i < s.doc->GetLineCount(); ++i)
        comments += (s.doc->RecordAt(i)->GetCommentState(s.doc.get()) & 0x10) != 0;
    state.counters["lines"] = double(s.doc->GetLineCount());
    state.counters["comment_lines"] = double(comments);
    state.counters["reference_comment_lines"] = double(s.referenceComments);
    state.SetBytesProcessed(int64_t(state.iterations()) * (g_nSizeMiB << 20));
}
BENCHMARK(WholeFile)->Arg(0)->Arg(1)->ArgName("html")->Unit(benchmark::kMillisecond)->UseRealTime();

/// An outside tool on the same file; its count output is the count column.
void Tool(benchmark::State& state, const char* command)
{
    CSource& s = Source(state.range(0) != 0);
    // The path is appended in quotes, so a command ending in `<` reads the file as standard input.
    const std::string line = std::string(command) + " '" + s.path + "'";
    long long count = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FILE* pipe = popen(line.c_str(), "r");
        if (!pipe || std::fscanf(pipe, "%lld", &count) != 1)
            state.SkipWithError("the tool did not run");
        if (pipe)
            pclose(pipe);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["count"] = double(count);
}
void WcL(benchmark::State& state)
{
    Tool(state, "wc -l <");
}
void GrepComment(benchmark::State& state)
{
    Tool(state, "LC_ALL=C grep -c '/\\*'");
}
BENCHMARK(WcL)->Arg(0)->Arg(1)->ArgName("html")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(GrepComment)->Arg(0)->Arg(1)->ArgName("html")->Unit(benchmark::kMillisecond)->UseManualTime();

/// 60 lines of 200 units scanned as the colouring does: each line's lower-cased copy from
/// its start attribute, one call per run.
void Screen(benchmark::State& state)
{
    CSource& s = Source(state.range(0) != 0);
    // Fills in the start attributes here as well, since WholeFile may have been filtered out or
    // not run yet.
    s.doc->ReCalcComment();
    std::vector<std::u16string> screen;
    std::vector<uint8_t> starts;
    // Even at the smallest size, 1 MiB, a source has well over ten thousand lines, so starting at
    // 1000 and reading ahead stays within `lines`.
    for (int64_t i = 1000; screen.size() < 60; ++i) {
        std::u16string text;
        // Joins following lines with spaces until there are 200 units, then cuts the rest.
        // Neighbouring rows start one source line apart, so their texts overlap.
        for (int64_t k = i; text.size() < 200; ++k)
            text += std::u16string(s.lines[size_t(k)].begin(), s.lines[size_t(k)].end()) + u" ";
        text.resize(200);
        screen.push_back(text);
        starts.push_back(s.doc->RecordAt(i)->GetCommentState(s.doc.get()));
    }
    // The scan function is chosen once, outside the measured loop; from then on `attr` carries the
    // state from run to run.
    const PFN_SCAN_ATTR root = s.doc->m_pTokenizer->SelectForRuns();
    int64_t runs = 0;
    for (auto _ : state) {
        for (size_t l = 0; l < screen.size(); ++l) {
            // A fresh copy for each pass, so every round scans from the same start state.
            uint8_t attr = starts[l];
            for (const char16_t* p = screen[l].c_str(); p && *p;) {
                const char16_t* run = nullptr;
                const char16_t* next = root(s.doc.get(), p, attr, &run, nullptr, s.config.get());
                if (!next || next == ScanRestIsComment)
                    break;
                ++runs;
                p = next;
            }
        }
        benchmark::DoNotOptimize(runs);
    }
    // `runs` grows over all rounds, hence the division. The scan call that ends a row is not
    // counted.
    state.counters["runs_per_screen"] = double(runs) / double(state.iterations());
}
BENCHMARK(Screen)->Arg(0)->Arg(1)->ArgName("html")->Unit(benchmark::kMicrosecond);

/// One loop on the same text in its folded, exact and at-tag instances, and the generic
/// loop with runtime flags: a Markdown-like text with an HTML comment begin, tags, quotes
/// and escapes (all three give the same runs on lower-case text).
void Instance(benchmark::State& state)
{
    auto c = std::make_unique<CConfigCore>();
    CCustomizeInfo& ci = c->m_CustomizeInfo;
    // Must agree with the 3 in the PlainText instances and in the reference call below, as the
    // instances have the mode compiled in.
    ci.m_nSpecialSyntax = 3;
    Put(ci.m_szMultiCommentBegin, u"<!--");
    Put(ci.m_szMultiCommentEnd, u"-->");
    ci.m_chTagLeft = u'<';
    ci.m_chTagRight = u'>';
    ci.m_chEscape = u'\\';
    ci.m_bQuoteType = 3;
    c->MakeLowerDelimiters(0);
    CDocCore doc;
    std::u16string text;
    std::mt19937 rng(5);
    static const char16_t* const words[] = {u"plain ", u"words ", u"and ", u"more ", u"text ", u"\\n ", u"x ", u"<b> "};
    // At least 2^20 units, with about one piece in 50 a quoted string.
    while (text.size() < (1u << 20))
        text += rng() % 50 == 0 ? u"\"q\" " : words[rng() % std::size(words)];
    using namespace ov::scan;
    // The order matches benchmark arguments 0 to 2 and the first three labels; argument 3 selects
    // the reference tokenizer.
    const PFN_SCAN_ATTR instances[] = {&PlainText<3, false, false, true, true, Folded>,
                                       &PlainText<3, false, false, true, true, Exact>,
                                       &PlainText<3, false, false, true, true, AtTag>};
    const int which = int(state.range(0));
    int64_t runs = 0;
    for (auto _ : state) {
        uint8_t attr = 0;
        for (const char16_t* p = text.c_str(); p && *p;) {
            const char16_t* run = nullptr;
            const char16_t* next;
            if (which < 3) {
                // Picks the loop for the current state, as each instance handles plain text only.
                // The tag bit is tested first because 0x80 would also pass the `>= 0x10` test. The
                // text holds no `<!--`, so no block comment state arises and the string loop is
                // enough for the second case.
                if (attr & 0x80) {
                    next = TagClose<false>(&doc, p, attr, &run, nullptr, c.get());
                } else if (attr >= 0x10) {
                    next = String<0x20, true>(&doc, p, attr, &run, nullptr, c.get());
                } else {
                    next = instances[which](&doc, p, attr, &run, nullptr, c.get());
                }
            } else {
                next = reference::Scan(3, false, p, attr, &run, nullptr, *c);
            }
            if (!next || next == ScanRestIsComment)
                break;
            ++runs;
            p = next;
        }
        benchmark::DoNotOptimize(runs);
    }
    static const char* const names[] = {"folded", "exact", "at_tag", "generic_flags"};
    state.SetLabel(names[which]);
    // Two bytes per UTF-16 unit, whereas WholeFile's rate counts one byte per character of the
    // source file.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}
BENCHMARK(Instance)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // Takes out this program's own option and closes the gap, so only the remaining arguments are
    // passed on. The size is set before RunWithCore because the sources are built inside the
    // benchmarks.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--size-mib=", 11) == 0)
            g_nSizeMiB = std::max<int64_t>(1, std::atoll(argv[i] + 11));
        else
            argv[kept++] = argv[i];
    }
    return ov::bench::RunWithCore(kept, argv);
}
