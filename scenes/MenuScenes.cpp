// Every menu scene now has a layout file of its own (Shop.cpp, Records.cpp, Customs.cpp,
// ...); nothing is left here.
