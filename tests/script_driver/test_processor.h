#pragma once
// A processor for the tests: the section table of the GSM component, placeholder values, the
// detection rule of model detection, and the protected operations opened up.

#include <string>
#include <vector>

#include "script_driver/at_processor.h"
#include "script_driver/script_sections.h"

namespace tavorel::test {

class TestProcessor : public script_driver::TCustomATProcessor {
 public:
  using Base = script_driver::TCustomATProcessor;
  using Base::AddDriverFromString;
  using Base::Base;
  using Base::ClearQueue;
  using Base::ClearReply;
  using Base::CmdSendAndWaitResult;
  using Base::ExpandMacros;
  using Base::ParseReply;
  using Base::QueueRaw;
  using Base::QueueSection;
  using Base::RunSection;
  using Base::SendAndWait;
  using Base::SendSectionNoWait;
  using Base::SetExpectedReply;
  using Base::SetReplyCache;
  using Base::StartQueue;

  std::int32_t CommandIdOf(const script_driver::TATCommand& command) override {
    return script_driver::ScriptSectionIdOf(command.fName);
  }

  std::optional<std::string> ExpandMacros(const std::string& text) override {
    return ExpandWithValues(text, values);
  }

  // While detecting: a reply is an error unless it completed the expected response, and a
  // reply naming a driver line must come from a response of that line's order.
  bool IsErrorReply(const script_driver::TATReply& reply) override {
    if (!detecting) return Base::IsErrorReply(reply);
    const std::optional<int> id = ResponseIdAt(reply.idResponse);
    if (!id || *id != fExpectedReplyID) return true;
    return reply.idDriverCmd >= 0 && Driver().GetCommands(reply.idDriverCmd).idOrder !=
                                         Driver().GetResponse(reply.idResponse).iOrder;
  }

  bool HandleReplyOk() override {
    answered.push_back(fReply.sDataUseful);
    return Base::HandleReplyOk();
  }

  void QueueFinished() override {
    ++queueFinished;
    Base::QueueFinished();
  }

  // Runs detection (gsmDetect) with every driver, the reply cache on: the captions that passed.
  std::vector<std::string> DetectAll() {
    std::vector<std::string> passed;
    detecting = true;
    SetReplyCache(true);
    for (int i = 0; i < DriverCount(); ++i) {
      SetDriverIndex(i);
      if (RunSection(script_driver::gsmDetect) && !IsErrorReply(ReplyLast())) {
        passed.push_back(Driver().Caption());
      }
    }
    SetReplyCache(false);
    detecting = false;
    return passed;
  }

  const script_driver::TATReply& Reply() const { return fReply; }
  int QueueIndex() const { return fCommandIndex; }

  std::vector<script_driver::PlaceholderValue> values;
  bool detecting = false;
  std::vector<std::string> answered;  // sDataUseful of each reply that completed a line
  int queueFinished = 0;
};

}  // namespace tavorel::test
