#include "blocks/Entity.h"

#include "persistence/Exceptions.h"
#include "persistence/ObjectStream.h"

#include <string>
#include <typeinfo>

namespace {

tNode* castEntity(tDummy* Object)
{
    return dynamic_cast<tFlowEntity*>(Object);
}

// A waiting line only ever destroys its items, so a plain node holds a place well.
tNode* newStandIn()
{
    return new tNode;
}

} // namespace

constinit const tItemClass EntityItems{typeid(tFlowEntity), &castEntity, &newStandIn};

tFlowEntity::tFlowEntity(tKVLStream& Stream) : tMessageForm(Stream)
{
    Stream.Load(Number);
    Stream.Load(Type);
    Stream.Load(Created);
    Stream.Load(Entered);
    Stream.Load(Due);
    std::uint32_t count;
    Stream.Load(count);
    if (count > MaxValues)
        throw EKarvel("tFlowEntity.Values: " + std::to_string(count) + " values, at most " +
                      std::to_string(MaxValues));
    for (std::uint32_t k = 0; k < count; ++k) {
        double v;
        Stream.Load(v);
        Values.push_back(v);
    }
}

void tFlowEntity::Store(tKVLStream& Stream) const
{
    tMessageForm::Store(Stream);
    Stream.Save(Number);
    Stream.Save(Type);
    Stream.Save(Created);
    Stream.Save(Entered);
    Stream.Save(Due);
    Stream.Save(static_cast<std::uint32_t>(Values.size()));
    for (double v : Values)
        Stream.Save(v);
}

void tFlowEntity::CopyFrom(const tMessageForm& Source)
{
    tMessageForm::CopyFrom(Source);
    const tFlowEntity& e = AsEntity(Source);
    Number = e.Number;
    Type = e.Type;
    Created = e.Created;
    Entered = e.Entered;
    Due = e.Due;
    Values = e.Values;
}

tFlowEntity& AsEntity(tMessageForm& Msg)
{
    if (typeid(Msg) != typeid(tFlowEntity))
        throw EKarvel(std::string(NotEntityText) + std::to_string(Msg.Code));
    return static_cast<tFlowEntity&>(Msg);
}

const tFlowEntity& AsEntity(const tMessageForm& Msg)
{
    return AsEntity(const_cast<tMessageForm&>(Msg));
}
