// Defines Shape's virtual members outside the class, which places its virtual table here, while
// Sides calls back to Corners in ShapeA.cpp.
struct Shape
{
    virtual ~Shape();
    virtual int Sides() const;
};
int Corners();

Shape::~Shape() = default;

int Shape::Sides() const
{
    return Corners();
}
