#include "content/item_loader.h"

#include <cstring>

#include "content/issue_tables.h"
#include "content/quit.h"
#include "platform/dos.h"

ProgramState<ItemLoaderState> ItemLoaderGlobals;

namespace {

constexpr uint8_t kOpenForReading = 0;
constexpr uint16_t kArchiveAttribute = 0x20;
constexpr uint8_t kSeekFromCurrent = 1;
constexpr uint8_t kSeekFromEnd = 2;

// Every failure of an item access ends here, with what failed recorded.
[[noreturn]] void Fail(QuitCause cause, const uint8_t* fileName, uint16_t code) {
  AbandonOutputFile();
  QuitItemFailed(cause, ItemInProgress, fileName, code);
}

}  // namespace

void OpenItem(uint32_t offset) {
  ItemInProgress = offset;
  const dos::Result opened = dos::OpenFile(IssueFileName, kOpenForReading);
  if (opened.carry) Fail(kQuitIssueOpen, IssueFileName, opened.value);
  ArchiveHandle = opened.value;
  // A failed seek is not looked at: the first read then delivers nothing and
  // the explode fails.
  dos::MoveFilePointer(ArchiveHandle, kSeekFromEnd, ArchiveLengthValue());
  dos::MoveFilePointer(ArchiveHandle, kSeekFromCurrent, static_cast<int32_t>(offset));
}

void ExplodeItem(explode_kit::WriteFn sink) {
  const uint16_t result = explode_kit::Explode(ArchiveReader, sink, ExplodeWorkArea);
  if (result != explode_kit::kOk) Fail(kQuitExplode, IssueFileName, result);
  dos::CloseFile(ArchiveHandle);
}

void LoadItemToBuffer(uint32_t offset) {
  LoadedLength = 0;
  OpenItem(offset);
  ExplodeItem(BufferSink);
}

void ExtractItemToFile(uint32_t offset, const uint8_t* name) {
  OpenItem(offset);
  const dos::Result created = dos::CreateFile(name, kArchiveAttribute);
  if (created.carry) Fail(kQuitCreate, name, created.value);
  OutputHandle = created.value;
  OutputWritten = 0;
  OutputName = name;
  ExplodeItem(FileSink);
  OutputName = nullptr;  // every byte is written
  dos::CloseFile(OutputHandle);
}

// The name stays set until the file is gone: a close of the program that
// breaks in here runs this again from Quit and finishes the job.
void AbandonOutputFile() {
  if (OutputName == nullptr) return;
  dos::CloseFile(OutputHandle);
  dos::DeleteFile(OutputName);
  OutputName = nullptr;
}

// A read error is not taken for the end of the file.
uint16_t ArchiveReader(uint8_t* buffer, uint16_t& count) {
  const dos::Result read = dos::ReadFile(ArchiveHandle, buffer, count);
  if (read.carry) Fail(kQuitIssueRead, IssueFileName, read.value);
  return read.value;
}

// An item too long for the ItemBuffer ends the program before any of the
// chunk that would pass the last data index (65,006) is stored; the end mark
// therefore never lands beyond index 65,007.
void BufferSink(uint8_t* buffer, uint16_t& count) {
  if (static_cast<uint32_t>(LoadedLength) + count > kItemBufferMaxItem) Fail(kQuitItemTooLong, IssueFileName, 0);
  std::memcpy(ItemBuffer + kItemDataStart + LoadedLength, buffer, count);
  LoadedLength = static_cast<uint16_t>(LoadedLength + count);
  ItemBuffer[kItemDataStart + LoadedLength] = kItemEndMark;
}

// A short write (a full disk) or a write error ends the program and takes
// the shorter file away instead of leaving it behind unnoticed.
void FileSink(uint8_t* buffer, uint16_t& count) {
  const dos::Result written = dos::WriteFile(OutputHandle, buffer, count);
  if (written.carry || written.value != count) {
    if (!written.carry) OutputWritten += written.value;
    if (QuitFailure.cause == kQuitNoFailure) QuitFailure.bytesDone = OutputWritten;
    Fail(kQuitWrite, OutputName, written.carry ? written.value : 0);
  }
  OutputWritten += count;
}
