// Instance: an instanced mesh vertex: the instance's matrix from texture coordinates 1 to 3, its colour from colour 0
// Constants: c0-c3 the rows of view x projection

vec4 vs_main()
{
    vec4 position = vec4(aPosition.xyz, 1.0);
    vec3 world = vec3(dot(aTexCoord1, position), dot(aTexCoord2, position), dot(aTexCoord3, position));
    vColor0 = aColor0;
    vTex0 = aTexCoord0;
    return mat4(c[0], c[1], c[2], c[3]) * vec4(world, 1.0);
}
