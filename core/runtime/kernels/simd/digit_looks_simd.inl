// The looks of digit_masks.h over the operations of <set>/vector_ops.inl and these word
// operations of the unit, WordLanes 64-bit words a vector: WLoadWords, WStoreWords,
// WSet64, WSrl and WSll (every lane by one count; a count of 64 gives 0), WIsZero and
// WIsOnes (a lane of ones where the lane is 0, or all ones), WLaneMask (the top bit of each
// lane, bit l for lane l), WNextIn(cur, following) (the lanes of cur moved one lane down, the
// first lane of following in the last) and WPrevIn(preceding, cur) (cur moved one lane up, the
// last lane of preceding in the first). Included inside namespace ov::kernels::<set> of a
// vector unit, after digit_masks_simd.inl.
//
// WordLanes words are worked out at once as the scalar kernel works out one: the word's
// starts, the rows of its digits with the next word behind them, the rule's counts; the
// look of a word with a mark (or a mark in the last two units before it) is its starts. The
// run reaching a word's end is added one lane at a time where a lane asks for it (rare: the
// next word all digits or holding a mark).

namespace {

/// Rows of Powers + 1 halving steps of the digits d with next behind them. With Top, only
/// the last step's rows are kept (every count asked has the greatest power): no row is picked
/// by a count's power at run time.
template <int Powers, bool Top>
struct CWordRows {
    Vec low[Top ? 1 : Powers + 1], high[Top ? 1 : Powers + 1];

    CWordRows(Vec d, Vec next)
    {
        Vec l = d, h = next;
        if (!Top) {
            low[0] = l;
            high[0] = h;
        }
#pragma GCC unroll 4
        for (int j = 1; j <= Powers; ++j) {
            const int shift = 1 << (j - 1);
            l = VAnd(l, VOr(WSrl(l, shift), WSll(h, 64 - shift)));
            h = VAnd(h, WSrl(h, shift));
            if (!Top) {
                low[j] = l;
                high[j] = h;
            }
        }
        if (Top) {
            low[0] = l;
            high[0] = h;
        }
    }

    Vec Rows(CDigitCount count) const
    {
        const int row = Top ? 0 : count.power;
        const Vec l = low[row], h = high[row];
        return VAnd(l, VOr(WSrl(l, count.shift), WSll(h, 64 - count.shift)));
    }
};

template <int Powers, bool Top>
uint32_t LooksOf(const CDigitMasks& m, int words, uint64_t carryIn, bool firstAll, const CDigitLookRule* rule,
                 uint64_t* looks)
{
    const Vec ones = WSet64(~uint64_t(0)), zero = VZero();
    const Vec byCount = rule && rule->byCount ? ones : zero;
    const Vec byZero = rule && rule->byZero ? ones : zero;
    const bool sameZero =
        rule && rule->zero.power == rule->aboveHigh.power && rule->zero.shift == rule->aboveHigh.shift;
    // The words before word 0 as the shifts read them: the carry's digit bit, and marks in
    // the last two units when firstAll.
    Vec prevDigits = WSet64(carryIn << 63);
    Vec prevMarks = WSet64(firstAll ? uint64_t(3) << 62 : 0);
    uint32_t nonzero = 0;
    for (int k = 0; k < words; k += int(WordLanes)) {
        const bool more = k + WordLanes < DigitMaskWords;
        const Vec d = WLoadWords(m.digits + k);
        const Vec starts = VAndNot(VOr(WSll(d, 1), WSrl(WPrevIn(prevDigits, d), 63)), d);
        Vec look = starts;
        const Vec marks = WLoadWords(m.marks + k);
        if (rule) {
            const Vec next = WNextIn(d, more ? WLoadWords(m.digits + k + WordLanes) : zero);
            const Vec nextMarks = WNextIn(marks, more ? WLoadWords(m.marks + k + WordLanes) : zero);
            const CWordRows<Powers, Top> rows(d, next);
            const Vec aboveHigh = rows.Rows(rule->aboveHigh);
            // The count of a leading zero is often the count above the highest (a range of
            // n-digit numbers, and n + 1 digits with a leading zero): that row once.
            const Vec zeroRows = sameZero ? aboveHigh : rows.Rows(rule->zero);
            Vec keep = VAnd(VAnd(starts, WLoadWords(m.firsts + k)),
                            VAnd(VAndNot(aboveHigh, rows.Rows(rule->low)), byCount));
            keep = VOr(keep, VAnd(VAnd(starts, WLoadWords(m.zeros + k)), VAnd(zeroRows, byZero)));
            // Lanes that keep every start: a mark in the word or in the last two units before it.
            const Vec all = VAndNot(VAnd(WIsZero(marks), WIsZero(WSrl(WPrevIn(prevMarks, marks), 62))), ones);
            look = VOr(VAnd(all, starts), VAndNot(all, keep));
            // The run reaching the word's end where the next word may go on with it.
            const Vec open = VAndNot(all, VAnd(d, VAndNot(VAnd(WIsZero(nextMarks), VAndNot(WIsOnes(next), ones)), ones)));
            if (const unsigned lanes = WLaneMask(open)) {
                uint64_t s[WordLanes], l[WordLanes];
                WStoreWords(s, starts);
                WStoreWords(l, look);
                for (unsigned bits = lanes; bits; bits &= bits - 1) {
                    const int lane = std::countr_zero(bits);
                    if (s[lane] != 0)
                        l[lane] |= uint64_t(1) << (63 - std::countl_zero(s[lane]));
                }
                look = WLoadWords(l);
            }
        }
        WStoreWords(looks + k, look);
        nonzero |= (WLaneMask(VAndNot(WIsZero(look), ones)) << k);
        prevDigits = d;
        prevMarks = marks;
    }
    return nonzero & ((uint32_t(1) << words) - 1);
}

}  // namespace

uint32_t DigitLooks(const CDigitMasks& masks, int words, uint64_t carryIn, bool firstAll, const CDigitLookRule* rule,
                    uint64_t* looks)
{
    const int powers = rule ? rule->powers : 0;
    // Counts a rule does not use take no part (their rows are masked off).
    const bool top = rule && (!rule->byCount || (rule->low.power == powers && rule->aboveHigh.power == powers)) &&
                     (!rule->byZero || rule->zero.power == powers);
    switch (powers * 2 + (top ? 1 : 0)) {
    case 0:
        return LooksOf<0, false>(masks, words, carryIn, firstAll, rule, looks);
    case 1:
        return LooksOf<0, true>(masks, words, carryIn, firstAll, rule, looks);
    case 2:
        return LooksOf<1, false>(masks, words, carryIn, firstAll, rule, looks);
    case 3:
        return LooksOf<1, true>(masks, words, carryIn, firstAll, rule, looks);
    case 4:
        return LooksOf<2, false>(masks, words, carryIn, firstAll, rule, looks);
    case 5:
        return LooksOf<2, true>(masks, words, carryIn, firstAll, rule, looks);
    case 6:
        return LooksOf<3, false>(masks, words, carryIn, firstAll, rule, looks);
    case 7:
        return LooksOf<3, true>(masks, words, carryIn, firstAll, rule, looks);
    case 8:
        return LooksOf<4, false>(masks, words, carryIn, firstAll, rule, looks);
    default:
        return LooksOf<4, true>(masks, words, carryIn, firstAll, rule, looks);
    }
}
