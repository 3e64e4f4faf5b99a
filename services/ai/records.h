/*
 * Holds plain aggregates whose static Fields() tables drive the templates of record_table.h. A row
 * ties a member to its printed name and, when a key is given, to the JSON key it is read from; a
 * row without a key leaves its member for other code to fill. OV_AI_RECORD turns the table into
 * operator== and operator<<, and nested records, vectors and enumerations go through the same
 * family of PrintValue overloads. The static_asserts after the records hold each table to its
 * record's member count, so a new member needs a row as well.
 */
#pragma once
// The bridge records of models, stored files, vector stores, images, Gemini files and
// file-search stores, and cursor moves, with their enumerations and result wrappers. Each
// record's field table gives its equality, diagnostic print and (where keys are listed) its
// JSON reading; copies are deep.

#include "services/ai/record_table.h"
#include "services/ffi/result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace api {

// ---- Enumerations, stored in 8 bits; values outside the lists can cross the bridge and
// print as their numbers.

enum class FilePurpose : uint8_t { Assistants = 0, Batch = 1, FineTune = 2, Vision = 3 };
// The numbers differ from VectorStoreFileStatus: InProgress is 1 here and 0 there, Completed 2
// here and 1 there, so a raw value must be read with its own enumeration.
enum class VectorStoreStatus : uint8_t { Expired = 0, InProgress = 1, Completed = 2 };
enum class VectorStoreFileStatus : uint8_t { InProgress = 0, Completed = 1, Cancelled = 2, Failed = 3 };
enum class ImageQuality : uint8_t { Auto = 0, Low = 1, Medium = 2, High = 3 };
/// Width by height in pixels.
enum class ImageSize : uint8_t { S256x256 = 0, S512x512 = 1, S1024x1024 = 2, S1792x1024 = 3, S1024x1792 = 4 };
/// The direction of a cursor move.
enum class Direction : uint8_t {
    // A new value needs its name at the same index of DirectionNames: Top is 8 and prints the
    // ninth entry.
    Right = 0, Left = 1, RightWord = 2, LeftWord = 3, Up = 4, Down = 5, Pageup = 6, Pagedown = 7, Top = 8, Bottom = 9,
};

// Only the argument's type matters; its value is ignored. The overloads stand in the enumerations'
// own namespace because PrintValue finds them by argument-dependent lookup. A scoped enumeration
// without one matches no PrintValue overload, and the print of a record holding it does not
// compile.
std::span<const std::string_view> EnumValueNames(FilePurpose);
std::span<const std::string_view> EnumValueNames(VectorStoreStatus);
std::span<const std::string_view> EnumValueNames(VectorStoreFileStatus);
std::span<const std::string_view> EnumValueNames(ImageQuality);
std::span<const std::string_view> EnumValueNames(ImageSize);
std::span<const std::string_view> EnumValueNames(Direction);

// For streaming an enumeration alone; a record's print goes straight to ai::PrintValue and does
// not use these.
std::ostream& operator<<(std::ostream& os, FilePurpose v);
std::ostream& operator<<(std::ostream& os, VectorStoreStatus v);
std::ostream& operator<<(std::ostream& os, VectorStoreFileStatus v);
std::ostream& operator<<(std::ostream& os, ImageQuality v);
std::ostream& operator<<(std::ostream& os, ImageSize v);
std::ostream& operator<<(std::ostream& os, Direction v);

// ---- Records

/// One model of a provider's list: its identifier and creation time (seconds since 1970 UTC, 0 when unknown).
struct Model {
    std::string id;
    uint32_t created = 0;

    // The table holds member pointers, not values, so it is made without a record at hand. Its
    // deduced return type can be used only once the class is complete.
    static constexpr auto Fields()
    {
        // An object without "created" still reads and leaves 0, while one without "id" fails.
        return std::tuple{ai::Field("id", &Model::id, "id", true),
                          ai::Field("created", &Model::created, "created")};
    }
    // RecordName is the type's own spelling, so renaming the type changes the print: id "m" and
    // created 5 give Model { id: "m", created: 5 }.
    OV_AI_RECORD(Model)
};

/// A file to upload: its name and its content.
struct InputSource {
    std::string filename;
    // Prints as a list of decimal numbers, not as text: the content "hi" gives [104, 105]. The
    // whole content is held in memory, and copying the record copies it too.
    std::vector<uint8_t> bytes;

    static constexpr auto Fields()
    {
        // Neither row has a key, so this table gives equality and the print but reads nothing from
        // JSON.
        return std::tuple{ai::Field("filename", &InputSource::filename),
                          ai::Field("bytes", &InputSource::bytes)};
    }
    OV_AI_RECORD(InputSource)
};

// Adds one level around the source, which the print shows as FileInput { source: InputSource { ...
// } }.
struct FileInput {
    InputSource source;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("source", &FileInput::source)};
    }
    OV_AI_RECORD(FileInput)
};

/// An OpenAI file upload; expires_after 0: the file does not expire.
struct CreateFileRequest {
    FileInput file;
    // The default is the value 0, so a request built without a purpose asks for Assistants.
    FilePurpose purpose = FilePurpose::Assistants;
    uint32_t expires_after = 0;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("file", &CreateFileRequest::file),
                          ai::Field("purpose", &CreateFileRequest::purpose),
                          ai::Field("expires_after", &CreateFileRequest::expires_after)};
    }
    OV_AI_RECORD(CreateFileRequest)
};

struct OpenAIFile {
    std::string id;
    std::string filename;

    static constexpr auto Fields()
    {
        // Both keys are required: an object lacking "filename" fails the read instead of giving an
        // empty name.
        return std::tuple{ai::Field("id", &OpenAIFile::id, "id", true),
                          ai::Field("filename", &OpenAIFile::filename, "filename", true)};
    }
    OV_AI_RECORD(OpenAIFile)
};

/// Days after the last activity; 0: no expiry.
struct VectorStoreExpirationAfter {
    uint32_t days = 0;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("days", &VectorStoreExpirationAfter::days)};
    }
    OV_AI_RECORD(VectorStoreExpirationAfter)
};

/// history_id: the chat page's history; never sent.
struct CreateVectorStoreRequest {
    // Although not sent, it takes part in equality and the print: two requests that differ only
    // here are unequal.
    std::string history_id;
    VectorStoreExpirationAfter expires_after;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("history_id", &CreateVectorStoreRequest::history_id),
                          ai::Field("expires_after", &CreateVectorStoreRequest::expires_after)};
    }
    OV_AI_RECORD(CreateVectorStoreRequest)
};

struct GetVectorStoreRequest {
    std::string id;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("id", &GetVectorStoreRequest::id)};
    }
    OV_AI_RECORD(GetVectorStoreRequest)
};

// Each key is required, so an object with four of the five counts fails the read. total is taken
// as given, not summed from the others.
struct VectorStoreFileCounts {
    uint32_t in_progress = 0;
    uint32_t completed = 0;
    uint32_t failed = 0;
    uint32_t cancelled = 0;
    uint32_t total = 0;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("in_progress", &VectorStoreFileCounts::in_progress, "in_progress", true),
                          ai::Field("completed", &VectorStoreFileCounts::completed, "completed", true),
                          ai::Field("failed", &VectorStoreFileCounts::failed, "failed", true),
                          ai::Field("cancelled", &VectorStoreFileCounts::cancelled, "cancelled", true),
                          ai::Field("total", &VectorStoreFileCounts::total, "total", true)};
    }
    OV_AI_RECORD(VectorStoreFileCounts)
};

/// expires_at 0: the store does not expire.
struct VectorStore {
    std::string id;
    // The default is the value 0, so a store whose status is not assigned reports Expired, not
    // InProgress.
    VectorStoreStatus status = VectorStoreStatus::Expired;
    VectorStoreFileCounts file_counts;
    uint64_t expires_at = 0;
    uint64_t created_at = 0;

    static constexpr auto Fields()
    {
        // No row has a key, not even id, so the table reader cannot fill a store; only the nested
        // counts have keys of their own.
        return std::tuple{ai::Field("id", &VectorStore::id),
                          ai::Field("status", &VectorStore::status),
                          ai::Field("file_counts", &VectorStore::file_counts),
                          ai::Field("expires_at", &VectorStore::expires_at),
                          ai::Field("created_at", &VectorStore::created_at)};
    }
    OV_AI_RECORD(VectorStore)
};

struct CreateVectorStoreFileRequest {
    // Both members are plain strings, store first and file second; brace initialization with the
    // two swapped would still compile.
    std::string vector_store_id;
    std::string file_id;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("vector_store_id", &CreateVectorStoreFileRequest::vector_store_id),
                          ai::Field("file_id", &CreateVectorStoreFileRequest::file_id)};
    }
    OV_AI_RECORD(CreateVectorStoreFileRequest)
};

/// last_error: empty, or the message of the file's last error.
struct VectorStoreFile {
    std::string id;
    // A vector used as an optional value: no error prints as [], one message as ["text"]. Test
    // empty() before taking the front.
    std::vector<std::string> last_error;
    VectorStoreFileStatus status = VectorStoreFileStatus::InProgress;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("id", &VectorStoreFile::id),
                          ai::Field("last_error", &VectorStoreFile::last_error),
                          ai::Field("status", &VectorStoreFile::status)};
    }
    OV_AI_RECORD(VectorStoreFile)
};

struct CreateImageRequest {
    std::string prompt;
    std::string model;
    ImageQuality quality = ImageQuality::Auto;
    // An unset size means S256x256, the value 0; there is no automatic size as there is for
    // quality.
    ImageSize size = ImageSize::S256x256;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("prompt", &CreateImageRequest::prompt),
                          ai::Field("model", &CreateImageRequest::model),
                          ai::Field("quality", &CreateImageRequest::quality),
                          ai::Field("size", &CreateImageRequest::size)};
    }
    OV_AI_RECORD(CreateImageRequest)
};

struct GoogleFile {
    std::string name;
    std::string display_name;

    static constexpr auto Fields()
    {
        // The print uses display_name and the JSON uses displayName. The two are independent, so
        // renaming the member must leave the key as the service spells it.
        return std::tuple{ai::Field("name", &GoogleFile::name, "name", true),
                          ai::Field("display_name", &GoogleFile::display_name, "displayName", true)};
    }
    OV_AI_RECORD(GoogleFile)
};

struct GoogleUploadFileRequest {
    FileInput file;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("file", &GoogleUploadFileRequest::file)};
    }
    OV_AI_RECORD(GoogleUploadFileRequest)
};

/// create_time: the provider's timestamp as sent.
struct GoogleFileSearchStore {
    std::string name;
    // Kept as text and compared as text, so two spellings of the same instant are unequal.
    std::string create_time;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("name", &GoogleFileSearchStore::name, "name", true),
                          ai::Field("create_time", &GoogleFileSearchStore::create_time, "createTime", true)};
    }
    OV_AI_RECORD(GoogleFileSearchStore)
};

// The same shape as GoogleFile but a separate type, so neither can be passed for the other and
// each prints under its own name.
struct GoogleDocument {
    std::string name;
    std::string display_name;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("name", &GoogleDocument::name, "name", true),
                          ai::Field("display_name", &GoogleDocument::display_name, "displayName", true)};
    }
    OV_AI_RECORD(GoogleDocument)
};

struct GoogleUploadToFileSearchStoreRequest {
    std::string file_search_store_name;
    // Takes InputSource directly, so the content is at file.bytes, while in
    // GoogleUploadFileRequest it is at file.source.bytes.
    InputSource file;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("file_search_store_name", &GoogleUploadToFileSearchStoreRequest::file_search_store_name),
                          ai::Field("file", &GoogleUploadToFileSearchStoreRequest::file)};
    }
    OV_AI_RECORD(GoogleUploadToFileSearchStoreRequest)
};

struct GoogleUploadToFileSearchStoreResponse {
    std::string parent;
    std::string document_name;

    static constexpr auto Fields()
    {
        // Neither key is required: the object {} reads without failure and leaves both texts
        // empty, so an empty document_name has to be expected.
        return std::tuple{ai::Field("parent", &GoogleUploadToFileSearchStoreResponse::parent, "parent"),
                          ai::Field("document_name", &GoogleUploadToFileSearchStoreResponse::document_name, "documentName")};
    }
    OV_AI_RECORD(GoogleUploadToFileSearchStoreResponse)
};

struct GoogleOperationError {
    std::string message;

    static constexpr auto Fields()
    {
        // Without a key the table reader leaves message empty; it has text only when other code
        // sets it.
        return std::tuple{ai::Field("message", &GoogleOperationError::message)};
    }
    OV_AI_RECORD(GoogleOperationError)
};

/// error: meaningful when has_error is true.
struct GoogleUploadToFileSearchStoreOperation {
    std::string name;
    // Tells which of response and error counts, as both members are present in either case.
    // Equality does not treat it as a selector: it compares both, so two successes with different
    // error texts are unequal.
    bool has_error = false;
    GoogleUploadToFileSearchStoreResponse response;
    GoogleOperationError error;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("name", &GoogleUploadToFileSearchStoreOperation::name),
                          ai::Field("has_error", &GoogleUploadToFileSearchStoreOperation::has_error),
                          ai::Field("response", &GoogleUploadToFileSearchStoreOperation::response),
                          ai::Field("error", &GoogleUploadToFileSearchStoreOperation::error)};
    }
    OV_AI_RECORD(GoogleUploadToFileSearchStoreOperation)
};

struct GoogleImportFileRequest {
    // This is the store's name and file_name the file's; both are strings, so the compiler does
    // not catch a swap.
    std::string file_search_store_name;
    std::string file_name;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("file_search_store_name", &GoogleImportFileRequest::file_search_store_name),
                          ai::Field("file_name", &GoogleImportFileRequest::file_name)};
    }
    OV_AI_RECORD(GoogleImportFileRequest)
};

struct GoogleImportFileOperationResponse {
    std::string document_name;

    static constexpr auto Fields()
    {
        // Not required, so a reply without documentName reads with an empty name.
        return std::tuple{ai::Field("document_name", &GoogleImportFileOperationResponse::document_name, "documentName")};
    }
    OV_AI_RECORD(GoogleImportFileOperationResponse)
};

/// error: meaningful when has_error is true.
struct GoogleImportFileOperation {
    std::string name;
    bool has_error = false;
    // The difference from the upload operation: this response has a document name but no parent.
    GoogleImportFileOperationResponse response;
    GoogleOperationError error;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("name", &GoogleImportFileOperation::name),
                          ai::Field("has_error", &GoogleImportFileOperation::has_error),
                          ai::Field("response", &GoogleImportFileOperation::response),
                          ai::Field("error", &GoogleImportFileOperation::error)};
    }
    OV_AI_RECORD(GoogleImportFileOperation)
};

/// An editor cursor move; no service operation takes or gives it.
struct MoveCursor {
    Direction direction_type = Direction::Right;
    // A move built from defaults is Right with a count of 0, so the count has to be set for even
    // one step to be asked for.
    uint64_t repeat_count = 0;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("direction_type", &MoveCursor::direction_type),
                          ai::Field("repeat_count", &MoveCursor::repeat_count)};
    }
    OV_AI_RECORD(MoveCursor)
};

// Every member of every record is in its table.
static_assert(ai::TableComplete<Model>());
// The count is found by brace-initializing the record with one more argument until that fails:
// VectorStoreFileCounts takes five, and its table has five rows. This works on aggregates, so the
// records must stay without constructors and private members. Only numbers are compared; the names
// and keys in the rows have to be kept right by hand.
static_assert(ai::TableComplete<InputSource>());
static_assert(ai::TableComplete<FileInput>());
static_assert(ai::TableComplete<CreateFileRequest>());
static_assert(ai::TableComplete<OpenAIFile>());
static_assert(ai::TableComplete<VectorStoreExpirationAfter>());
static_assert(ai::TableComplete<CreateVectorStoreRequest>());
static_assert(ai::TableComplete<GetVectorStoreRequest>());
static_assert(ai::TableComplete<VectorStoreFileCounts>());
static_assert(ai::TableComplete<VectorStore>());
static_assert(ai::TableComplete<CreateVectorStoreFileRequest>());
static_assert(ai::TableComplete<VectorStoreFile>());
static_assert(ai::TableComplete<CreateImageRequest>());
static_assert(ai::TableComplete<GoogleFile>());
static_assert(ai::TableComplete<GoogleUploadFileRequest>());
static_assert(ai::TableComplete<GoogleFileSearchStore>());
static_assert(ai::TableComplete<GoogleDocument>());
static_assert(ai::TableComplete<GoogleUploadToFileSearchStoreRequest>());
static_assert(ai::TableComplete<GoogleUploadToFileSearchStoreResponse>());
static_assert(ai::TableComplete<GoogleOperationError>());
static_assert(ai::TableComplete<GoogleUploadToFileSearchStoreOperation>());
static_assert(ai::TableComplete<GoogleImportFileRequest>());
static_assert(ai::TableComplete<GoogleImportFileOperationResponse>());
static_assert(ai::TableComplete<GoogleImportFileOperation>());
static_assert(ai::TableComplete<MoveCursor>());

// ---- Result wrappers of the AI operations

using ResultModelsArray = Result<std::vector<Model>>;
using ResultGoogleFile = Result<GoogleFile>;
using ResultGoogleFileSearchStore = Result<GoogleFileSearchStore>;
using ResultGoogleFileSearchStoreArray = Result<std::vector<GoogleFileSearchStore>>;
using ResultGoogleImportFileOperation = Result<GoogleImportFileOperation>;
using ResultGoogleUploadToFileSearchStoreOperation = Result<GoogleUploadToFileSearchStoreOperation>;
using ResultGoogleDocument = Result<GoogleDocument>;
using ResultGoogleDocumentArray = Result<std::vector<GoogleDocument>>;
using ResultOpenAIFile = Result<OpenAIFile>;
using ResultOpenAIFileArray = Result<std::vector<OpenAIFile>>;
using ResultVectorStore = Result<VectorStore>;
using ResultVectorStoreArray = Result<std::vector<VectorStore>>;
using ResultVectorStoreFile = Result<VectorStoreFile>;
using ResultVectorStoreFileArray = Result<std::vector<VectorStoreFile>>;

} // namespace api
