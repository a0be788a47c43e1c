// A circle through a class's table of virtual functions: this file makes a
// Shape, whose table is the other file's, and the other file calls this one.
struct Shape
{
    virtual ~Shape();
    virtual int Sides() const;
};

int SidesOfAny()
{
    const Shape* shape = new Shape;
    return shape->Sides();
}

int Corners()
{
    return 4;
}
