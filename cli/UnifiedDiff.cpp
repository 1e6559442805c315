#include "cli/UnifiedDiff.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

constexpr std::size_t kContext = 3;
// Past this many differing lines the shortest edit is not looked for any more: the rest of the
// texts is shown as replaced whole, which is still a true diff, in bounded time and memory.
constexpr std::ptrdiff_t kMostEdits = 1000;

std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, next - at));
        at = next;
    }
    return lines;
}

enum class Op : char { Same = ' ', Removed = '-', Added = '+' };

// The shortest edit script of Myers's "An O(ND) difference algorithm", from the ends of the
// texts' common head and tail.
std::vector<Op> editScript(const std::vector<std::string_view>& a,
                           const std::vector<std::string_view>& b)
{
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    const auto n = std::ptrdiff_t(a.size() - head - tail);
    const auto m = std::ptrdiff_t(b.size() - head - tail);
    const auto x0 = std::ptrdiff_t(head);
    const auto same = [&](std::ptrdiff_t x, std::ptrdiff_t y) { return a[x0 + x] == b[x0 + y]; };

    std::vector<Op> middle;
    const std::ptrdiff_t most = std::min(n + m, kMostEdits);
    const std::ptrdiff_t offset = most + 1;
    std::vector<std::ptrdiff_t> v(std::size_t(2 * most + 3), 0);
    // Of each step d, the rows' diagonals -d-1 to d+1 only: memory in the square of the edits.
    std::vector<std::vector<std::ptrdiff_t>> trace;
    bool found = n == 0 && m == 0;
    for (std::ptrdiff_t d = 0; !found && d <= most; ++d) {
        trace.emplace_back(v.begin() + (offset - d - 1), v.begin() + (offset + d + 2));
        for (std::ptrdiff_t k = -d; k <= d; k += 2) {
            std::ptrdiff_t x = (k == -d || (k != d && v[std::size_t(offset + k - 1)] <
                                                          v[std::size_t(offset + k + 1)]))
                                   ? v[std::size_t(offset + k + 1)]
                                   : v[std::size_t(offset + k - 1)] + 1;
            std::ptrdiff_t y = x - k;
            while (x < n && y < m && same(x, y)) {
                ++x;
                ++y;
            }
            v[std::size_t(offset + k)] = x;
            if (x >= n && y >= m) {
                found = true;
                break;
            }
        }
    }
    if (!found) {
        middle.assign(std::size_t(n), Op::Removed);
        middle.insert(middle.end(), std::size_t(m), Op::Added);
    } else if (n + m > 0) {
        // Back from the end, step by step through the saved rows.
        std::ptrdiff_t x = n;
        std::ptrdiff_t y = m;
        for (auto d = std::ptrdiff_t(trace.size()) - 1; d >= 0; --d) {
            const std::vector<std::ptrdiff_t>& row = trace[std::size_t(d)];
            const auto at = [&](std::ptrdiff_t k) { return row[std::size_t(k + d + 1)]; };
            const std::ptrdiff_t k = x - y;
            const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
            const std::ptrdiff_t previousK = down ? k + 1 : k - 1;
            const std::ptrdiff_t previousX = d == 0 ? 0 : at(previousK);
            const std::ptrdiff_t previousY = d == 0 ? 0 : previousX - previousK;
            while (x > previousX && y > previousY) {
                middle.push_back(Op::Same);
                --x;
                --y;
            }
            if (d > 0)
                middle.push_back(down ? Op::Added : Op::Removed);
            x = previousX;
            y = previousY;
        }
        std::reverse(middle.begin(), middle.end());
    }
    std::vector<Op> script(head, Op::Same);
    script.insert(script.end(), middle.begin(), middle.end());
    script.insert(script.end(), tail, Op::Same);
    return script;
}

void appendLine(std::string& out, Op op, std::string_view line)
{
    out += char(op);
    out += line;
    if (!line.ends_with('\n'))
        out += "\n\\ No newline at end of file\n";
}

std::string range(std::size_t start, std::size_t count)
{
    // diff names an empty range by the line before it.
    const std::size_t first = count == 0 ? start : start + 1;
    return count == 1 ? std::to_string(first) : std::to_string(first) + ',' + std::to_string(count);
}

} // namespace

std::string UnifiedDiff(std::string_view oldText, std::string_view newText,
                        std::string_view oldName, std::string_view newName)
{
    if (oldText == newText)
        return {};
    const std::vector<std::string_view> a = linesOf(oldText);
    const std::vector<std::string_view> b = linesOf(newText);
    const std::vector<Op> script = editScript(a, b);

    std::string out = "--- " + std::string(oldName) + "\n+++ " + std::string(newName) + '\n';
    // Each hunk: the changes, with their context, joined where the context between them is no
    // more than twice the context.
    std::size_t i = 0;
    std::size_t ai = 0; // lines of a and b before script[i]
    std::size_t bi = 0;
    while (i < script.size()) {
        if (script[i] == Op::Same) {
            ++i;
            ++ai;
            ++bi;
            continue;
        }
        std::size_t start = i - std::min(i, kContext);
        // Never back into the previous hunk's trailing context: it ended at least kContext
        // same lines before this change.
        std::size_t end = i;
        std::size_t same = 0; // same lines just before end
        for (; end < script.size(); ++end) {
            same = script[end] == Op::Same ? same + 1 : 0;
            if (same > 2 * kContext)
                break;
        }
        // end stands on the last of a run of more than twice the context, or at the script's
        // end after a run of same lines: of either run, the first kContext lines are kept.
        if (end < script.size())
            end = end + 1 - same + kContext;
        else if (same > kContext)
            end -= same - kContext;
        std::size_t aStart = ai - (i - start);
        std::size_t bStart = bi - (i - start);
        std::size_t aCount = 0;
        std::size_t bCount = 0;
        for (std::size_t j = start; j < end; ++j) {
            aCount += script[j] != Op::Added;
            bCount += script[j] != Op::Removed;
        }
        out += "@@ -" + range(aStart, aCount) + " +" + range(bStart, bCount) + " @@\n";
        std::size_t x = aStart;
        std::size_t y = bStart;
        for (std::size_t j = start; j < end; ++j) {
            if (script[j] == Op::Added) {
                appendLine(out, Op::Added, b[y++]);
            } else if (script[j] == Op::Removed) {
                appendLine(out, Op::Removed, a[x++]);
            } else {
                appendLine(out, Op::Same, a[x]);
                ++x;
                ++y;
            }
        }
        i = end;
        ai = x;
        bi = y;
    }
    return out;
}
