#pragma once

#include "library/CharacterStore.h"
#include "library/LegacyCopyNote.h"
#include "library/LibraryStore.h"
#include "library/SceneStore.h"
#include "plugin/OutputTrace.h"
#include "plugin/ParameterIds.h"
#include "plugin/UpdateCheckService.h"
#include "plugin/engine/EngineProfileView.h"
#include "plugin/engine/EngineTargets.h"
#include "plugin/engine/ReverbEngine.h"
#include "records/CaptureRecords.h"
#include "records/CharacterRow.h"
#include "records/DnaProfile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

/** The plug-in: one per instance. Owns the parameters, the engine, the job pool,
    the stores, the two locks and everything the windows poll. */
namespace tarnwhistle
{
class ImportedIRBatchCaptureJob;
}

class SkelvaneAudioProcessor : public juce::AudioProcessor,
                               public juce::AudioProcessorValueTreeState::Listener,
                               public juce::AsyncUpdater
{
public:
    using DnaProfile = tarnwhistle::DnaProfile;
    using LibraryEntry = tarnwhistle::LibraryEntry;

    SkelvaneAudioProcessor();
    ~SkelvaneAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static juce::StringArray getStockCharacterNames();

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void parameterChanged(const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    //==============================================================================
    std::optional<LibraryEntry> getActiveLibraryEntry() const;
    juce::String getActiveLibraryEntryId() const;
    juce::String getActiveCharacterId() const;
    juce::String getActiveSceneId() const;
    juce::String getActiveSceneName() const;
    DnaProfile getImportedIrProfile() const;
    bool hasImportedIrProfile() const;
    juce::String getStatusMessage() const;
    /** Why the last IR action (a capture, or a source refused) failed, until
        the next one starts or an IR is loaded, removed or recalled; empty when
        it did not fail. The status line moves on with every other action. Every
        window shows the failure from here, and each change of it moves the
        capture progress counter they all poll. */
    juce::String getIrActionFailure() const;
    juce::Array<tarnwhistle::CaptureRow> getCaptureRows() const;
    tarnwhistle::CaptureProgress getCaptureProgress() const;

    /** The stores whose lists the windows show. */
    enum class Store
    {
        library,
        scenes,
        characters
    };

    /** The lists of the three stores, newest first (library entries without
        the archived ones unless asked). outcome, when given, receives what the
        listing came to: a list that could not be made is empty, and its failure
        says why. Each listing also keeps that failure for getStoreFailure. */
    juce::Array<LibraryEntry> getLibraryEntries(bool includeArchived, juce::Result* outcome = nullptr) const;
    juce::Array<tarnwhistle::LibraryHistoryEvent> getLibraryEntryHistory(const juce::String& entryId) const;
    juce::Array<tarnwhistle::SceneSummary> getScenes(juce::Result* outcome = nullptr) const;
    juce::Array<tarnwhistle::CharacterRow> getCharacters(juce::Result* outcome = nullptr) const;
    /** Why the last listing of that store failed (the copy of the older data
        folder, a store folder that could not be made or read whole), until one
        succeeds; empty while it lists. Every window shows a store's failure
        from here in place of what the store holds, and each change of it moves
        the library, scene and Character counters they all poll. */
    juce::String getStoreFailure(Store store) const;
    std::optional<tarnwhistle::CharacterRow> getCharacter(const juce::String& characterId) const;
    /** The note in the data folder of what the first-use copy left in the
        older data folder, while there is one that names anything. Looks at
        the data folder's own names and the note alone, never at a store, so
        it takes no lock. */
    std::optional<tarnwhistle::LegacyCopyNote> getLegacyCopyNote() const;
    /** While the first-use copy of the older data folder is due, the line
        that says so and why; empty once it is in. Asking is a store operation
        of its own while the copy is due: a copy whose retry has come is tried
        again here, so a window that shows the line sees it go without any
        other action; a copy that arrives moves the library, scene and
        Character counters. Otherwise it looks at a few of the data folder's
        own names and takes no lock. */
    juce::String getLegacyCopyDue() const;

    int getStatusVersion() const noexcept { return statusVersion.load(); }
    int getCaptureProgressVersion() const noexcept { return captureProgressVersion.load(); }
    int getLibraryVersion() const noexcept { return libraryVersion.load(); }
    int getCharacterVersion() const noexcept { return characterVersion.load(); }
    int getSceneVersion() const noexcept { return sceneVersion.load(); }
    bool isAnalysisRunning() const noexcept { return analysisRunning.load(); }
    bool isBatchCaptureRunning() const noexcept { return batchCaptureRunning.load(); }

    bool isWetOnlyLatched() const noexcept { return wetOnlyLatched.load(); }
    void setWetOnlyLatched(bool latched) noexcept { wetOnlyLatched.exchange(latched); }

    float getCurrentPredelayMs() const noexcept { return publishedPredelayMs.load(); }
    float getCurrentDecaySeconds() const noexcept { return publishedDecaySeconds.load(); }
    /** The audio path, for tests that look inside it. */
    const tarnwhistle::ReverbEngine& getEngine() const noexcept { return engine; }
    float getMixAmount() const noexcept;
    bool isEarlyEnabled() const noexcept;
    bool isLateEnabled() const noexcept;

    /** Starts the capture of one IR source (a file, or a folder holding one IR
        or one split set) on the job thread. Message thread. */
    void captureIrFileToLibrary(const juce::File& source);
    void analyseUserIRFile(const juce::File& source);
    /** Starts the capture of every supported IR file below a folder. */
    void captureIrFolderToLibrary(const juce::File& folder);

    /** Starts a folder capture of just these IR files of one folder (a drop of
        several files), never the rest of the folder. */
    void captureIrFilesToLibrary(const juce::File& folder, const juce::Array<juce::File>& files);

    /** What every capture entry point says of a source whose path is not strict
        UTF-8: shown for a drop refused before its paths became files. */
    void refuseCaptureSourceName();

    /** Publishes the active entry (or none), the profile that steers the engine
        and a status line. Message thread. */
    void setActiveLibraryEntry(std::optional<LibraryEntry> entry, const DnaProfile& profile,
                               const juce::String& status);
    /** Forgets the active entry and profile; results of running jobs are dropped. */
    void clearImportedIR();
    /** Forgets the IR embedded in the active Character. */
    void clearEmbeddedImportedIR();

    /** The sound as one object: every parameter but the output level, plus the
        IR embedded in the active Character when there is one. */
    juce::var createSoundSnapshot() const;
    /** The same with the imported profile embedded at the given blend. */
    juce::var createSoundSnapshotWithEmbeddedIR(float blend) const;
    void applySoundSnapshot(const juce::var& snapshot);
    /** Moves the parameters toward what the active profile measured. */
    void applyActiveDnaToParameters();
    /** Folds the imported profile into the current Character as its embedded IR. */
    void applyImportedIrToCharacter();
    tarnwhistle::CharacterRow characterRowFromCurrentState(const juce::String& name, const juce::String& family,
                                                          const juce::var& historyNodes) const;

    tarnwhistle::OutputTrace copyOutputTrace() const;
    void resetTraceBuffers();

    /** The engine targets of this block from the raw parameter values and the
        profile views; publishes the predelay and decay time. Worked out again
        only when a parameter, the wet-only latch, a profile view or the rate
        differs from the last call's; otherwise the last targets. Audio thread
        (and prepareToPlay): allocates nothing and never waits for a lock. */
    const tarnwhistle::EngineTargets& computeEngineTargets(double sampleRate);

    /** Rebuilds the engine's views of the imported and the embedded Character
        profile from the profiles under stateLock. Message thread; call it after
        every change of importedProfile, embeddedCharacterProfile or
        embeddedCharacterBlend, without holding stateLock. */
    void refreshEngineProfileViews();

    /** The update checks of every editor of the loaded plug-in; shared by all
        processors, gone with the last one. */
    tarnwhistle::UpdateCheckService& getUpdateCheckService() noexcept { return *updateCheckService; }

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

private:
    friend class tarnwhistle::ImportedIRBatchCaptureJob;

    /** What a state chunk asks to restore, read before anything is applied. */
    struct RestoredState
    {
        juce::String activeLibraryEntryId, activeCharacterId, activeCharacterName, activeSceneId, activeSceneName;
        std::optional<DnaProfile> profile;
        std::optional<DnaProfile> embeddedProfile;
        float embeddedBlend = 0.0f;
    };
    static RestoredState readRestoredState(const juce::ValueTree& tree);

    /** The common start of both capture roads: fresh progress, a status, and
        the running flags raised. */
    void startCaptureProgress(const juce::String& folderName, const juce::String& status, bool isFolderCapture);
    /** Starts a folder capture job: the whole folder, or only the chosen files in it. */
    void startBatchCapture(const juce::File& folder, juce::Array<juce::File> chosenFiles);
    /** Keeps what a capture came to (and, when it failed, the IR action's
        failure), which the windows show after the status line has moved on;
        with asStatus, the status line says it too. */
    void publishCaptureOutcome(const juce::String& message, bool failed, bool asStatus = true);
    /** Sets or (with an empty text) ends the IR action's failure. A failure
        replaces what the last capture came to, so no window shows an older
        success beside it or after it. Caller holds stateLock. */
    void setIrActionFailure(const juce::String& failure);

    /** Keeps what a listing of that store came to; a change moves the three
        counters. Takes stateLock: the caller holds neither lock. */
    void keepListingOutcome(Store store, const juce::Result& outcome) const;
    /** What a store holds or says changed: every window that shows a store
        polls one of the counters this moves. */
    void storesChanged() const;
    /** One store's list under storeLock, its outcome kept and handed on. */
    template <typename List> auto listStore(Store store, juce::Result* outcome, List&& list) const;

    /** After Characters were deleted: when the active one is among them, no
        Character is active any more and its embedded IR stops steering the engine. */
    void forgetActiveCharacterAmong(const juce::StringArray& deletedIds);

    /** Raw value of a parameter, or nullopt when it is absent. */
    const std::atomic<float>* rawValue(tarnwhistle::ParameterIndex index) const noexcept
    {
        return rawParameterValues[static_cast<std::size_t>(index)];
    }
    bool isRawOn(tarnwhistle::ParameterIndex index) const noexcept;
    float readRaw(tarnwhistle::ParameterIndex index, float fallback = 0.0f) const noexcept;
    /** A program change of one parameter, as the host must see it: one gesture. */
    void setParameterWithGesture(const char* id, float value);

    std::array<std::atomic<float>*, tarnwhistle::ParameterIds::count> rawParameterValues{};

    /** Hands the engine's trace points to the rings, dropping a point while the
        editor holds the lock. */
    struct TraceWriter final : tarnwhistle::OutputTraceSink
    {
        explicit TraceWriter(SkelvaneAudioProcessor& p) : owner(p) {}
        void pushTracePoint(float dryLevel, float wetLevel) noexcept override;
        SkelvaneAudioProcessor& owner;
    };

    // Engine state.
    double currentSampleRate = 44100.0;
    tarnwhistle::ReverbEngine engine;
    TraceWriter traceWriter{ *this };

    // The profiles as the engine reads them: built on the message thread, handed
    // over under a spin lock held only for the copy; the audio thread keeps the
    // last copy it managed to take.
    juce::CriticalSection engineViewBuildLock;
    juce::SpinLock engineViewLock;
    tarnwhistle::EngineProfileView importedEngineView;
    tarnwhistle::EngineProfileView embeddedEngineView;
    // Counts the rebuilds of the views above (changed under engineViewLock);
    // the audio thread takes the lock to copy them only when it has not seen
    // the latest.
    std::atomic<std::uint64_t> engineViewGeneration{0};
    tarnwhistle::EngineProfileView audioImportedView;
    tarnwhistle::EngineProfileView audioEmbeddedView;
    std::uint64_t audioViewGeneration = 0;

    // The last targets and everything they were worked out from (each raw
    // parameter value as read, the latch, the views' generation, the rate).
    // Audio thread and prepareToPlay only.
    struct TargetInputs
    {
        std::array<float, tarnwhistle::ParameterIds::count> raw{};
        bool wetOnlyLatched = false;
        std::uint64_t viewGeneration = 0;
        double sampleRate = 0.0;
    };
    TargetInputs audioTargetInputs;
    bool audioTargetsValid = false;
    tarnwhistle::EngineTargets audioTargets;

    std::atomic<float> publishedPredelayMs{ 22.0f };
    std::atomic<float> publishedDecaySeconds{ 2.5f };
    // Delay of the last early reflection, so a host does not cut reflections off.
    std::atomic<float> publishedEarlyReachSeconds{ 0.0f };
    std::atomic<double> publishedLateTailSeconds{ 0.0 };
    std::atomic<bool> wetOnlyLatched{ false };

    // Output trace, written by the audio thread and copied by the editor.
    mutable juce::SpinLock outputTraceLock;
    std::array<float, tarnwhistle::OutputTrace::size> traceDry{};
    std::array<float, tarnwhistle::OutputTrace::size> traceWet{};
    int traceWriteIndex = 0;
    bool traceFresh = false;

    juce::ThreadPool jobPool{ 1 };

    // Disk-backed and uncached: reading may create folders or migrate old data,
    // so the store-backed getters stay const for their callers.
    mutable tarnwhistle::LibraryStore libraryStore;
    mutable tarnwhistle::SceneStore sceneStore;
    mutable tarnwhistle::CharacterStore characterStore;

    mutable juce::CriticalSection storeLock;
    mutable juce::CriticalSection stateLock;

    DnaProfile importedProfile;
    DnaProfile embeddedCharacterProfile;
    float embeddedCharacterBlend = 0.0f;
    juce::String statusMessage{ "No source IR loaded" };
    juce::String captureFolder;
    std::array<int, 6> captureCounts{};
    juce::Array<tarnwhistle::CaptureRow> captureRows;
    juce::String captureOutcome;
    juce::String irActionFailure;
    // Each store's on its own: one store that lists must not end another's
    // failure, or the windows, listing both, would rebuild without end.
    mutable std::array<juce::String, 3> storeFailures;
    std::optional<LibraryEntry> activeLibraryEntry;
    juce::String activeLibraryEntryId;
    juce::String activeCharacterId;
    juce::String activeCharacterName;
    juce::String activeSceneId;
    juce::String activeSceneName;
    std::unique_ptr<tarnwhistle::PendingAnalysisResult> pendingAnalysisResult;
    std::unique_ptr<tarnwhistle::BatchCaptureResult> pendingBatchResult;

    std::atomic<juce::int64> analysisGeneration{ 0 };
    std::atomic<bool> analysisRunning{ false };
    std::atomic<bool> batchCaptureRunning{ false };

    std::atomic<int> statusVersion{ 0 };
    std::atomic<int> captureProgressVersion{ 0 };
    // A listing, a read for its caller, moves these when it finds a store
    // failing or working again.
    mutable std::atomic<int> libraryVersion{0};
    mutable std::atomic<int> characterVersion{0};
    mutable std::atomic<int> sceneVersion{0};

    juce::SharedResourcePointer<tarnwhistle::UpdateCheckService> updateCheckService;

    //==============================================================================
    // The windows' actions on the library, scenes and Characters. Message thread;
    // a failure carries its text for the caller's message box.
public:
    juce::Result activateLibraryEntry(const juce::String& dnaId, bool applyToParameters);
    /** Approves an entry that needs review, or restores an archived one. */
    juce::Result approveLibraryEntry(const juce::String& dnaId);
    juce::Result archiveLibraryEntry(const juce::String& dnaId);
    juce::Result renameLibraryEntry(const juce::String& dnaId, const juce::String& newName);
    juce::Result setLibraryEntryFavourite(const juce::String& dnaId, bool favorite);
    juce::Result deleteLibraryEntry(const juce::String& dnaId);
    juce::Result appendLibraryHistoryEvent(const juce::String& dnaId, const juce::String& type,
                                           const juce::String& summary, const juce::var& payload);
    juce::Result exportLibraryEntry(const juce::String& dnaId, const juce::File& target);

    juce::Result saveScene(const juce::String& name);
    juce::Result loadScene(const juce::String& sceneId);
    juce::Result renameScene(const juce::String& sceneId, const juce::String& newName);
    juce::Result deleteScene(const juce::String& sceneId);

    /** Stores a Character and makes it the active one; saved, when given, receives
        the row as stored. */
    juce::Result saveCharacter(tarnwhistle::CharacterRow row, tarnwhistle::CharacterRow* saved = nullptr);
    juce::Result renameCharacter(const juce::String& characterId, const juce::String& newName);
    juce::Result deleteCharacter(const juce::String& characterId);
    juce::Result deleteCharacterRow(const juce::String& rowId);
    /** Selects a node of a row (an empty characterId: the row's built-in node) and
        loads its sound. */
    juce::Result activateCharacterRow(const juce::String& rowId, const juce::String& characterId);
    juce::Result exportCharacterRow(const juce::String& characterId, const juce::File& target);
    juce::Result exportCurrentCharacter(const juce::File& target, const juce::String& name,
                                        const juce::String& family, const juce::var& historyNodes);
    juce::Result importCharacterFile(const juce::File& source, tarnwhistle::CharacterRow* imported = nullptr);

private:
    /** Approve, archive, rename and favourite: the store change, then the active
        copy and its status line brought into line. */
    juce::Result changeLibraryEntry(const juce::String& dnaId, const std::function<juce::Result()>& change,
                                    const juce::String& statusPrefix);
    /** Brings the active entry into line with what the store now holds for dnaId:
        a fresh copy, or no active entry when it is gone. Returns true when dnaId
        was the active entry. */
    bool publishStoredLibraryEntry(const juce::String& dnaId, const std::optional<LibraryEntry>& stored,
                                   const juce::String& status);
    /** True when the bytes are a state chunk that setStateInformation applies. */
    bool isStateChunkOfOurs(const void* data, int sizeInBytes) const;
    /** Choosing a Character replaces the sound: the Character parameters select
        the stock Character, morph goes to 0 and the imported IR is forgotten,
        without cancelling a capture that is running. */
    void selectStockCharacterAndForgetImportedIR(const juce::String& stockName, bool selectStock);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SkelvaneAudioProcessor)
};
