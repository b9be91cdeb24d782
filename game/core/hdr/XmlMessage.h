#pragma once
// A server message written as XML, handed to the current client state as if
// the server had sent it: a developer's aid for trying a state's handlers
// without a server (the console command "msg <file>").
//
//     <MsgType value="1289"/>
//     <Uint value="7"/> <Ushort value="3"/> <Uchar value="1"/>
//     <Float value="0.5"/> <KString value="ab"/> <KVector x="1" y="2" z="3"/>
//
// The first top-level node is the element "MsgType" with the id; the
// top-level elements after it are the fields, in order. An element of the
// first five field kinds without "value" writes nothing. The message never
// passes through the connection, so the connection's system messages go to
// the state's table like any other id. Main thread only.

class NetMessage;
class TiXmlNode;

// True when the message was built and dispatched; false when the file cannot
// be read or parsed, does not start with a "MsgType" that has a "value", or
// holds a node that is not a field.
bool InjectXmlMessage(const char* fileName);

// Writes the field of one node into the message (or nothing when its
// attribute is missing). False for a node that is not an element or whose
// name is no field kind: the walk stops there.
bool AppendXmlFieldToMessage(const TiXmlNode* node, NetMessage& message);
