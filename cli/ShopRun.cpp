#include "cli/ShopRun.h"

#include "cli/AdOutput.h"
#include "cli/Console.h"
#include "cli/ShopReports.h"
#include "cli/UnifiedDiff.h"
#include "core/Messages.h"
#include "core/ad/AdFile.h"
#include "core/ad/ClipboardText.h"
#include "core/ad/Windows1252.h"
#include "core/check/PhoneRules.h"
#include "core/check/TemplateCheck.h"
#include "core/io/AdFileIo.h"
#include "core/io/BoundedPipeline.h"
#include "core/io/FileNameRules.h"
#include "core/io/FileStreams.h"
#include "core/io/FileSystem.h"
#include "core/io/OpenToRead.h"
#include "core/io/OutputFile.h"
#include "core/io/ReadBytes.h"
#include "core/io/UniqueFd.h"
#include "core/template/CompiledTemplate.h"
#include "core/template/OutputBuffer.h"
#include "core/template/ValueList.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <system_error>

namespace {

constexpr std::string_view kOutputExtension = ".htm";

bool endsWith(std::string_view name, std::string_view ending)
{
    return name.size() > ending.size() && name.ends_with(ending);
}

// The name of the ad's file in DIR, as a folder that ignores case compares it.
std::string foldedOutput(std::string_view adName)
{
    return AsciiLowerCase(adName.substr(0, adName.size() - 4));
}

bool sameOutput(std::string_view a, std::string_view b)
{
    return foldedOutput(a) == foldedOutput(b);
}

std::string withSeparator(const std::string& folder)
{
    return folder.ends_with('/') ? folder : folder + '/';
}

// Whether the bytes are those of an ad file of its kind: Save Ad's begin with its marker, and a
// line file is text. (Anything else would be read as a line file, its bytes taken for fields.)
std::optional<std::string_view> whyNoAdFile(std::string_view name, std::string_view bytes)
{
    if (endsWith(name, ".bdl"))
        return bytes.starts_with(kAdFileMarker) ? std::nullopt
                                                : std::optional(messages::shop::kNoBdl);
    const bool text = std::none_of(bytes.begin(), bytes.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || byte == 0x7F;
    });
    return text && !bytes.starts_with(kAdFileMarker) ? std::nullopt
                                                     : std::optional(messages::shop::kNoLwk);
}

// Which ad took a key first, by the key's 64-bit hash: twelve bytes a slot in an open table kept
// at most half full, where a map of strings takes some sixty an entry. (Two keys of one hash
// would be taken for one; no shop holds so many.)
class FirstByHash
{
public:
    // The index that took the hash first, or nothing when index takes it now.
    std::optional<std::uint32_t> take(std::uint64_t hash, std::uint32_t index)
    {
        if (2 * (used_ + 1) > hashes_.size())
            grow();
        std::size_t slot = find(hash);
        if (indexes_[slot] != kFree)
            return indexes_[slot];
        hashes_[slot] = hash;
        indexes_[slot] = index;
        ++used_;
        return std::nullopt;
    }

private:
    static constexpr std::uint32_t kFree = 0xFFFFFFFF;

    std::size_t find(std::uint64_t hash) const
    {
        const std::size_t mask = hashes_.size() - 1;
        std::size_t slot = std::size_t(hash) & mask;
        while (indexes_[slot] != kFree && hashes_[slot] != hash)
            slot = (slot + 1) & mask;
        return slot;
    }
    void grow()
    {
        std::vector<std::uint64_t> hashes = std::move(hashes_);
        std::vector<std::uint32_t> indexes = std::move(indexes_);
        hashes_.assign(std::max<std::size_t>(64, 2 * hashes.size()), 0);
        indexes_.assign(hashes_.size(), kFree);
        for (std::size_t i = 0; i < hashes.size(); ++i) {
            if (indexes[i] != kFree) {
                const std::size_t slot = find(hashes[i]);
                hashes_[slot] = hashes[i];
                indexes_[slot] = indexes[i];
            }
        }
    }

    std::vector<std::uint64_t> hashes_;
    std::vector<std::uint32_t> indexes_;
    std::size_t used_ = 0;
};

// A template compiled once for every ad that names it.
struct ShopTemplate
{
    std::optional<CompiledTemplate> compiled;
    std::optional<Message> problem;
};

class Shop
{
public:
    Shop(const ShopOptions& options, OutputFolder& folder, bool freshFolder, CheckReport* report,
         ReviseFile* revise)
        : options_(options), folder_(folder), freshFolder_(freshFolder),
          adsPrefix_(withSeparator(options.adsPath)), outPrefix_(withSeparator(options.outPath)),
          report_(report), revise_(revise)
    {
        if (options_.templ)
            inputs_.add(options_.templ->path, "the template");
        if (!jobs_.startConsumer([this] { writeJobs(); }))
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
    }

    OutputInputs& inputs() { return inputs_; }

    Shop(const Shop&) = delete;
    Shop& operator=(const Shop&) = delete;

    // The ad of names[index]; names are every ad of the run, in order, and outlive the shop.
    // Read and expanded here; written, told and counted by the shop's own thread, in turn.
    void take(const std::vector<std::string>& names, std::size_t index);
    // Returns once every ad taken is written and told.
    void close();

    std::size_t ads() const { return ads_; }
    std::size_t changed() const { return changed_; }
    std::size_t unchanged() const { return unchanged_; }
    std::size_t failed() const { return failed_; }
    bool checkErrors() const { return checkErrors_; }

    void report(std::string_view path, std::string_view why) const
    {
        console::error(console::pathBytes(path) + ": " + std::string(why));
    }

private:
    // One ad on its way from the reading thread to the writing one, with what is to be told of
    // it, in order.
    struct Job
    {
        std::string adPath;
        std::string output;
        std::vector<std::string> notes;     // told first, each after the ad's path
        std::optional<std::string> failure; // why the ad is not made
        std::string ad;
        std::vector<Finding> findings;
        std::string id;
        bool idTaken = false;
        // A template met first by this ad, which no output may replace from now on: the
        // writing thread's inputs are its own.
        std::optional<std::string> newTemplate;
    };
    // The bytes a job holds in flight.
    static std::size_t weightOf(const Job& job) { return job.ad.size(); }
    Job prepare(const std::vector<std::string>& names, std::size_t index);
    void finish(Job& job);
    void writeJobs();

    // The compiled template; added says whether this call read it.
    ShopTemplate& templateFor(const NamedTemplate& named, bool& added);
    // Writes the ad unless the folder holds it as it is; false when it could not.
    bool write(const std::string& adPath, const std::string& output, const std::string& ad,
               bool& changed);
    void addToRevise(const std::string& adPath, const std::string& id, std::string_view ad);
    void fail(std::string_view path, std::string_view why)
    {
        ++failed_;
        report(path, why);
    }

    const ShopOptions& options_;
    OutputFolder& folder_;
    const bool freshFolder_;
    const std::string adsPrefix_;
    const std::string outPrefix_;
    CheckReport* report_;
    ReviseFile* revise_;
    OutputInputs inputs_;
    std::map<std::string, ShopTemplate> templates_; // by path; a shop has few
    // The auction IDs, each with the ad that had it first.
    FirstByHash ids_;
    std::size_t ads_ = 0;
    // The writing thread's.
    std::size_t changed_ = 0;
    std::size_t unchanged_ = 0;
    std::size_t failed_ = 0;
    bool checkErrors_ = false;
    // Writing files is much of a run's time: a thread of its own writes each ad while the next
    // ones are read and expanded. A few ads, and a few MiB, wait at most. Last: its thread is
    // joined before the rest goes.
    static constexpr PipelineShape kJobs{64, 1, 1, std::size_t{16} << 20};
    BoundedPipeline<Job> jobs_{kJobs};
};

ShopTemplate& Shop::templateFor(const NamedTemplate& named, bool& added)
{
    const auto [it, fresh] = templates_.try_emplace(named.path);
    ShopTemplate& templ = it->second;
    added = fresh;
    if (!fresh)
        return templ;
    const UniqueFd file = OpenToReadNoFolder(named.path);
    if (!file.isOpen()) {
        templ.problem = messages::unableToFind(named.name);
        return templ;
    }
    CompiledTemplate compiled;
    FdSource source(file.get());
    std::string chunk(kTemplateChunkSize, '\0');
    for (;;) {
        const std::optional<std::size_t> got = source.read(chunk.data(), chunk.size());
        if (!got) {
            templ.problem = messages::unableToRead(named.name);
            return templ;
        }
        if (*got == 0)
            break;
        compiled.feed({chunk.data(), *got});
    }
    compiled.finish();
    templ.compiled = std::move(compiled);
    return templ;
}

void Shop::take(const std::vector<std::string>& names, std::size_t index)
{
    ++ads_;
    Job job = prepare(names, index);
    // Stopped only by what the writing thread threw, which acquire() throws on.
    Job* const queued = jobs_.acquire(weightOf(job));
    if (queued == nullptr)
        return;
    *queued = std::move(job);
    jobs_.publish();
}

void Shop::close()
{
    jobs_.join();
}

void Shop::writeJobs()
{
    while (Job* queued = jobs_.next()) {
        Job job = std::move(*queued);
        jobs_.release();
        finish(job);
    }
}

Shop::Job Shop::prepare(const std::vector<std::string>& names, std::size_t index)
{
    const std::string& name = names[index];
    Job job;
    job.adPath = adsPrefix_ + name;
    const std::string& adPath = job.adPath;
    const std::string shownPath = console::pathBytes(adPath);
    job.output = name.substr(0, name.size() - 4) + std::string(kOutputExtension);
    const std::string shownOutput = console::pathBytes(outPrefix_ + job.output);
    const auto fail = [&job](std::string why) {
        job.failure = std::move(why);
        return std::move(job);
    };

    // Two ads of one output name (lamp.bdl and lamp.lwk, Lamp.bdl and lamp.bdl), next to each
    // other in the run's order: the first keeps it.
    if (index > 0 && sameOutput(names[index - 1], name))
        return fail(messages::shop::sameOutput(shownOutput,
                                               console::pathBytes(adsPrefix_ + names[index - 1])));

    const AdFileBytes bytes = ReadAdFileBytes(adPath);
    if (bytes.status != AdFileBytes::Status::Read) {
        const AdFileLoad status = bytes.status == AdFileBytes::Status::TooLarge
                                      ? AdFileLoad::TooLarge
                                      : AdFileLoad::Unreadable;
        return fail(AdFileLoadMessage(status, shownPath)->text);
    }
    if (const auto why = whyNoAdFile(name, bytes.bytes))
        return fail(std::string(*why));
    AdFields fields;
    if (const AdFileLoad status = ApplyAdFile(bytes.bytes, fields); status != AdFileLoad::Loaded)
        return fail(AdFileLoadMessage(status, shownPath)->text);

    // Two ads of one auction ID would revise one listing twice: the first keeps it.
    job.id = fields[TextField::EdAuctionID];
    if (!job.id.empty()) {
        if (const auto first = ids_.take(std::hash<std::string>{}(job.id), std::uint32_t(index))) {
            job.idTaken = true;
            job.notes.push_back(messages::shop::sameAuctionId(
                job.id, console::pathBytes(adsPrefix_ + names[*first])));
        }
    }

    const NamedTemplate named = options_.templ ? *options_.templ : TemplateOfAd(fields);
    if (named.path.empty())
        return fail(std::string(messages::shop::kNoTemplate));
    bool added = false;
    const ShopTemplate& templ = templateFor(named, added);
    if (added && templ.compiled)
        job.newTemplate = named.path;
    if (!templ.compiled)
        return fail(templ.problem->text);

    std::size_t tooLong = 0;
    OutputBuffer out(
        [&job](std::string_view part) {
            job.ad.append(part);
            return true;
        },
        std::size_t{64} * 1024);
    const ValueList values = MakeValueList(fields);
    const auto textProblem = templ.compiled->expand(
        values, out, [&tooLong] { ++tooLong; }, options_.texts);
    out.flush();
    for (std::size_t i = 0; i < tooLong; ++i)
        job.notes.emplace_back(messages::kFieldNameTooLong.text);
    if (textProblem)
        return fail(textProblem->text);
    if (options_.check) {
        job.findings = CheckAdFields(fields[TextField::EdItemTitle]);
        std::vector<Finding> adFindings =
            CheckAd(job.ad, HostOfAddress(fields[TextField::EdAuctionLink]));
        job.findings.insert(job.findings.end(), std::make_move_iterator(adFindings.begin()),
                            std::make_move_iterator(adFindings.end()));
    }
    return job;
}

void Shop::finish(Job& job)
{
    const std::string& adPath = job.adPath;
    const std::string shownPath = console::pathBytes(adPath);
    const std::string shownOutput = console::pathBytes(outPrefix_ + job.output);
    if (job.newTemplate)
        inputs_.add(*job.newTemplate, "the template");
    for (const std::string& note : job.notes)
        report(adPath, note);
    if (job.failure)
        return fail(adPath, *job.failure);
    if (options_.check) {
        std::string lines;
        for (const Finding& finding : job.findings) {
            lines +=
                console::shown(shownPath + ':' + std::to_string(finding.line) + ':' +
                               std::to_string(finding.column) + ": " + std::string(finding.rule) +
                               ": " + (finding.warning ? "warning: " : "") + finding.message) +
                '\n';
            checkErrors_ = checkErrors_ || !finding.warning;
            if (report_ != nullptr)
                report_->add(console::shown(shownPath), console::shown(shownOutput), finding);
        }
        console::out(lines);
    }

    bool changed = false;
    if (!write(adPath, job.output, job.ad, changed))
        return fail(adPath, messages::shop::kNoAdWritten);
    if (!changed) {
        ++unchanged_;
        return;
    }
    ++changed_;
    if (revise_ != nullptr && !job.idTaken)
        addToRevise(adPath, job.id, job.ad);
}

bool Shop::write(const std::string& adPath, const std::string& output, const std::string& ad,
                 bool& changed)
{
    // What the folder holds from the last run, if it is this ad, is left as it is.
    std::optional<std::string> last;
    if (!freshFolder_) {
        if (const UniqueFd file = OpenToReadRegularOnly(outPrefix_ + output, LinkRule::Refuse);
            file.isOpen())
            // One byte more than the ad tells them apart; a diff needs the whole.
            last = options_.diff ? ReadToEnd(file.get()) : ReadUpTo(file.get(), ad.size() + 1);
    }
    if (last && *last == ad)
        return true;
    changed = true;
    const std::string shownOutput = console::pathBytes(outPrefix_ + output);
    PendingFile pending(folder_, output);
    if (!pending.write(ad)) {
        report(adPath, messages::unableToWrite(shownOutput).text);
        return false;
    }
    const OutputPolicy policy{DeviceRule::Refuse, Durability::Later, &inputs_, nullptr};
    const Outcome placed = std::move(pending).place(output, policy);
    if (placed.result != OutputResult::Written) {
        report(adPath, OutcomeMessage(placed, shownOutput));
        return false;
    }
    console::out(console::shown(messages::shop::changed(shownOutput, !last)) + '\n');
    if (options_.diff)
        console::out(console::shown(
            UnifiedDiff(last.value_or(std::string()), ad, shownOutput + " (before)", shownOutput)));
    return true;
}

void Shop::addToRevise(const std::string& adPath, const std::string& id, std::string_view ad)
{
    if (id.empty())
        return report(adPath, messages::shop::kNoAuctionId);
    // As the clipboard takes the ad, less its frame, but whole: the window's read-back of 49998
    // bytes would cut a long one short. Each Windows-1252 byte is one character.
    std::string_view description;
    if (ad.size() >= kClipboardHead + kClipboardTail)
        description = ad.substr(kClipboardHead, ad.size() - kClipboardHead - kClipboardTail);
    description = description.substr(0, description.find('\0')); // as the clipboard's text ends
    if (description.size() > kAdCharacterLimit)
        return report(adPath,
                      messages::shop::overRevisionLimit(description.size(), kAdCharacterLimit));
    revise_->add(console::shown(id), windows1252::decodeToUtf8(description, false));
}

// What a report or revise file may not be: an input of the run.
std::optional<std::string_view> inputAt(const std::string& path, const ShopOptions& options)
{
    const auto [folderPath, name] = SplitPath(path);
    const std::string folder = CanonicalPath(folderPath.empty() ? "." : folderPath);
    if (!folder.empty() && folder == CanonicalPath(options.adsPath) &&
        (endsWith(name, ".bdl") || endsWith(name, ".lwk")))
        return "an ad file";
    if (!folder.empty() && !options.textsPath.empty() &&
        folder == CanonicalPath(options.textsPath) && endsWith(name, ".htm"))
        return "a shared text";
    return std::nullopt;
}

} // namespace

int RunShop(const ShopOptions& options)
{
    // Read first, told below, once the outputs are known to be fine.
    std::vector<FolderEntry> unusable;
    std::vector<std::string> names;
    const bool listed = ForEachInFolder(options.adsPath, [&](FolderEntry& entry) {
        if (entry.name.starts_with('.'))
            return;
        if ((endsWith(entry.name, ".bdl") || endsWith(entry.name, ".lwk")) && !entry.link &&
            entry.kind == PathKind::Regular)
            names.push_back(std::move(entry.name));
        else
            unusable.push_back(std::move(entry));
    });
    if (!listed) {
        console::error(messages::unableToRead(console::pathBytes(options.adsPath)));
        return 1;
    }
    // By the output name as a folder that ignores case folds it, so that two ads of one output
    // stand side by side, then by the name itself.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string foldedA = foldedOutput(a);
        const std::string foldedB = foldedOutput(b);
        return foldedA != foldedB ? foldedA < foldedB : a < b;
    });
    // A template for every ad that is not there would fail every ad the same way.
    if (options.templ && KindOf(options.templ->path) == PathKind::Missing) {
        console::error(messages::unableToFind(options.templ->name));
        return 1;
    }
    // The outputs beside the ads: none of them may be an input.
    for (const auto& path : {options.reportPath, options.revisePath}) {
        if (!path)
            continue;
        if (const auto what = inputAt(*path, options)) {
            console::error(messages::shop::outputIsInput(console::pathBytes(*path), *what));
            return 1;
        }
    }
    if (!options.textsPath.empty() && !CanonicalPath(options.textsPath).empty() &&
        CanonicalPath(options.textsPath) == CanonicalPath(options.outPath)) {
        console::error(
            messages::shop::outputIsInput(console::pathBytes(options.outPath), "the shared texts"));
        return 1;
    }

    // A folder that does not exist yet is made whole, as batch makes it.
    std::optional<StagedFolder> staged;
    std::optional<OutputFolder> existing;
    std::string trimmed = options.outPath;
    while (trimmed.size() > 1 && SplitPath(trimmed).second.empty())
        trimmed.pop_back();
    if (NothingAt(options.outPath) && MakeFolders(SplitPath(trimmed).first)) {
        staged.emplace(options.outPath);
        for (const std::string& leftover : staged->removedLeftovers())
            console::error(messages::batch::leftoverRemoved(console::pathBytes(leftover)));
    } else if (MakeFolders(options.outPath)) {
        existing.emplace(options.outPath);
    }
    if (staged ? !staged->isOpen() : !existing || !existing->isOpen()) {
        console::error(messages::unableToCreate(console::pathBytes(options.outPath)));
        return 1;
    }
    OutputFolder& folder = staged ? staged->folder() : *existing;

    // The report and the revise file are streamed as the ads come and placed whole at the end.
    OutputInputs noInputs;
    const OutputPolicy sideFiles{DeviceRule::WriteDirectly, Durability::OnDisk, &noInputs, nullptr};
    std::optional<NamedOutput> reportFile;
    std::optional<CheckReport> report;
    std::optional<NamedOutput> reviseOutput;
    std::optional<ReviseFile> revise;
    bool ok = true;
    const auto open = [&](const std::string& path, std::optional<NamedOutput>& output) {
        output.emplace(path, sideFiles);
        if (const auto& refusal = output->refusal()) {
            console::error(OutcomeMessage(*refusal, console::pathBytes(path)));
            output.reset();
            ok = false;
        }
    };
    if (options.check && options.reportPath) {
        open(*options.reportPath, reportFile);
        if (reportFile)
            report.emplace(*reportFile, options.reportPath->ends_with(".json")
                                            ? CheckReport::Format::Json
                                            : CheckReport::Format::Csv);
    }
    if (options.revisePath) {
        open(*options.revisePath, reviseOutput);
        if (reviseOutput)
            revise.emplace(*reviseOutput);
    }

    Shop shop(options, folder, staged.has_value(), report ? &*report : nullptr,
              revise ? &*revise : nullptr);
    std::sort(unusable.begin(), unusable.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    for (const FolderEntry& entry : unusable) {
        const std::string path = withSeparator(options.adsPath) + entry.name;
        if (!endsWith(entry.name, ".bdl") && !endsWith(entry.name, ".lwk")) {
            shop.report(path, messages::shop::kNoAdFile);
        } else if (entry.link) {
            shop.report(path, messages::shop::kLink);
            ok = false;
        } else {
            shop.report(path, messages::isNoRegularFile(console::pathBytes(path)).text);
            ok = false;
        }
    }
    unusable = {};
    {
        const BackgroundSync backgroundSync(folder);
        for (std::size_t i = 0; i < names.size(); ++i)
            shop.take(names, i);
        shop.close();
    }

    if (shop.changed() != 0 && !folder.sync()) {
        console::error(messages::unableToWrite(console::pathBytes(options.outPath)));
        return 1;
    }
    if (staged) {
        const Outcome placed = staged->putInPlace(shop.changed());
        if (placed.result != OutputResult::Written) {
            console::error(OutcomeMessage(placed, console::pathBytes(options.outPath)));
            return 1;
        }
    }
    const auto finish = [&](std::optional<NamedOutput>& output, const std::string& path,
                            bool written) {
        if (!output)
            return;
        // Unplaced, the pending file leaves nothing, and the last run's file stays.
        if (!written) {
            output.reset();
            return;
        }
        const Outcome placed = std::move(*output).finish();
        output.reset();
        if (placed.result != OutputResult::Written) {
            console::error(OutcomeMessage(placed, console::pathBytes(path)));
            ok = false;
        }
    };
    if (report) {
        const bool whole = report->finish();
        finish(reportFile, *options.reportPath, whole);
        ok = ok && whole;
    }
    if (revise) {
        // Nothing changed, nothing to revise: the last run's file stays as it was.
        const bool any = revise->count() != 0;
        if (!revise->ok()) {
            console::error(messages::unableToWrite(console::pathBytes(*options.revisePath)));
            ok = false;
        }
        finish(reviseOutput, *options.revisePath, any && revise->ok());
        if (any && revise->ok())
            console::error(
                messages::shop::revised(console::pathBytes(*options.revisePath), revise->count()));
    }
    console::error(
        messages::shop::summary(shop.ads(), shop.changed(), shop.unchanged(), shop.failed()));
    if (shop.changed() == 0)
        console::error(messages::shop::kNothingChanged);
    return ok && shop.failed() == 0 && !shop.checkErrors() ? 0 : 1;
}
